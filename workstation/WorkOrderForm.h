#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace workstation {

// What the work-order module is run with, for the form to start from.
struct WorkOrderDraft {
  QString callerNo;
  QString message;
};

// What the operator filled in.
struct FilledWorkOrder {
  QString category, urgency, callerNo, message, description;
};

// The work-order module's form: category, urgency, the subscriber's number
// and the message prefilled, a description. 保存 accepts, 取消 and Escape
// reject.
class WorkOrderForm : public QDialog {
  Q_OBJECT
 public:
  explicit WorkOrderForm(const WorkOrderDraft& draft, QWidget* parent = nullptr);
  FilledWorkOrder Filled() const;

  // The choices, in the order the form offers them (the first is the default).
  static QStringList Categories();
  static QStringList Urgencies();

 private:
  QComboBox* category_;
  QComboBox* urgency_;
  QLineEdit* callerNo_;
  QPlainTextEdit* message_;
  QPlainTextEdit* description_;
};

// Asks for a work order; nothing when the operator cancels. The session
// calls it for every run of the work-order module (tests put a script here).
using WorkOrderPrompt = std::function<std::optional<FilledWorkOrder>(const WorkOrderDraft&)>;

// Shows the form modally over the active window.
std::optional<FilledWorkOrder> AskWorkOrder(const WorkOrderDraft& draft);

// A work order's state as an operator reads it.
QString WorkOrderStateText(const QString& state);

}  // namespace workstation
