/*
 * Asks the operator for the details of a work order and words its state for display. AskWorkOrder
 * builds the form from a draft, runs it modally and reads the fields through Filled only after it
 * was accepted. The draft's message goes through unchanged because its field is read-only, while
 * the number can be corrected.
 */
#include "workstation/WorkOrderForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "server/store/Store.h"

namespace workstation {

// The fields are created before the layout that arranges them; all have the form as parent and are
// deleted with it.
WorkOrderForm::WorkOrderForm(const WorkOrderDraft& draft, QWidget* parent)
    : QDialog(parent),
      category_(new QComboBox(this)),
      urgency_(new QComboBox(this)),
      callerNo_(new QLineEdit(draft.callerNo, this)),
      message_(new QPlainTextEdit(draft.message, this)),
      description_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("WorkOrderForm"));
  setWindowTitle(QStringLiteral("生成工单"));
  category_->setObjectName(QStringLiteral("cbxCategory"));
  category_->addItems(Categories());
  urgency_->setObjectName(QStringLiteral("cbxUrgency"));
  urgency_->addItems(Urgencies());
  callerNo_->setObjectName(QStringLiteral("edtCallerNo"));
  // Also cuts a prefilled number: of 25 characters the first 20 stay.
  callerNo_->setMaxLength(20);
  message_->setObjectName(QStringLiteral("memMessage"));
  message_->setReadOnly(true);
  message_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab moves on to the next field instead of being typed into the text.
  message_->setTabChangesFocus(true);
  description_->setObjectName(QStringLiteral("memDescription"));
  description_->setTabChangesFocus(true);
  description_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  description_->setPlaceholderText(QStringLiteral("要处理的问题、已做过的解释、客户的要求"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("工单类别(&K)："), category_);
  form->addRow(QStringLiteral("紧急程度(&U)："), urgency_);
  form->addRow(QStringLiteral("手机号码(&N)："), callerNo_);
  form->addRow(QStringLiteral("留言内容："), message_);
  form->addRow(QStringLiteral("工单描述(&D)："), description_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* save = buttons->addButton(QStringLiteral("保存(&S)"), QDialogButtonBox::AcceptRole);
  save->setObjectName(QStringLiteral("btnSave"));
  // Enter in the number field saves; in the description it starts a new line.
  save->setDefault(true);
  QPushButton* cancel =
      buttons->addButton(QStringLiteral("取消(&C)"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  resize(460, 360);
  // Everything above already has a value, so typing starts at the one empty text.
  description_->setFocus();
}

// Only the number is trimmed, so one of blanks alone comes back empty. The values stand in the
// order of FilledWorkOrder's members, and an empty description is accepted.
FilledWorkOrder WorkOrderForm::Filled() const {
  return {category_->currentText(), urgency_->currentText(), callerNo_->text().trimmed(),
          message_->toPlainText(), description_->toPlainText()};
}

QStringList WorkOrderForm::Categories() {
  return {QStringLiteral("咨询"),     QStringLiteral("投诉"),     QStringLiteral("建议"),
          QStringLiteral("故障报修"), QStringLiteral("业务办理"), QStringLiteral("其他")};
}

QStringList WorkOrderForm::Urgencies() {
  return {QStringLiteral("一般"), QStringLiteral("紧急"), QStringLiteral("特急")};
}

// With no active window the parent is null and the form stands alone. Closing it by any way but
// accepting gives nullopt.
std::optional<FilledWorkOrder> AskWorkOrder(const WorkOrderDraft& draft) {
  QWidget* parent = QApplication::activeWindow();
  WorkOrderForm form(draft, parent);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Filled();
}

QString WorkOrderStateText(const QString& state) {
  const std::string value = state.toStdString();
  if (value == server::kWorkOrderOpen) return QStringLiteral("待处理");
  if (value == server::kWorkOrderInProgress) return QStringLiteral("处理中");
  if (value == server::kWorkOrderClosed) return QStringLiteral("已办结");
  // A state outside the three known ones is shown with its raw text: "x" reads 未知状态（x）.
  return QStringLiteral("未知状态（%1）").arg(state);
}

}  // namespace workstation
