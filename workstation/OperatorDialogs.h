#pragma once

#include <QString>
#include <functional>

namespace workstation {

// The ways the host package speaks to the operator: a notice to dismiss, a
// yes/no question, and a question whose yes throws work away, which Enter
// answers no.
enum class OperatorDialog { Notice, Question, CautiousQuestion };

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
