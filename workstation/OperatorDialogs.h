#pragma once

#include <QString>
#include <functional>

namespace workstation {

// The two ways the host package speaks to the operator: a notice to dismiss
// and a yes/no question.
enum class OperatorDialog { Notice, Question };

// Answers one dialog: true means yes (ignored for a notice). Tests put a
// script here so that no dialog waits for a screen.
using Answerer = std::function<bool(OperatorDialog kind, const QString& message)>;

// The default answerer: a message box over the application's main form.
bool AnswerWithMessageBox(OperatorDialog kind, const QString& message);

// Tells the operator why the workstation did not start, in a message box
// titled with the workstation's name, so that a start from the desktop's
// menu does not end without a word.
void ShowStartRefusal(const QString& message);

}  // namespace workstation
