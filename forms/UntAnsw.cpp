#include "forms/UntAnsw.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>

#include "feedback/Reply.h"
#include "forms/ListFields.h"
#include "forms/ReplyTemplateChooser.h"
#include "forms/TypedText.h"
#include "forms/UntUserIdea.h"
#include "forms/ui_UntAnsw.h"
#include "host/ZEBClient.h"
#include "platform/data/Errors.h"
#include "platform/data/TextRules.h"
#include "platform/ui/HandlerGuard.h"
#include "protocol/Offers.h"

namespace {
// What a line edit takes beside its text: frame and inner margins.
constexpr int kEditFrame = 12;
// The reply layout's row kept for the template chooser; empty, it takes no
// room.
constexpr int kTemplateRow = 3;
}  // namespace

TfrmAnsw::TfrmAnsw(QWidget* owner, TfrmUserIdea& feedbackWindow)
    : vcl::TModalForm(owner),
      ui(std::make_unique<Ui::TfrmAnsw>()),
      ZEBTheme1(new zeb::TZEBTheme(this)),
      maxReplyChars_(static_cast<std::size_t>(
          feedbackWindow.cdsWebFaq.FieldByName(protocol::Name(protocol::feedback_list::kAnsw))
              .Size())) {
  ui->setupUi(this);
  // A fixed dialog with the close box only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  ZEBTheme1->setObjectName("ZEBTheme1");
  ZEBTheme1->SetZEBClient(feedbackWindow.ZEBClient);
  ZEBTheme1->SetAutoDetect(false);

  using namespace protocol::feedback_list;
  using useridea::FieldName;
  const struct {
    vcl::TDBEdit* edit;
    vcl::TDataSource* source;
    QString field;
  } edits[] = {
      {ui->teDbEdtCallerNo, feedbackWindow.dsWebFeq, FieldName(kCallerNo)},
      {ui->teDbEdtNickName, feedbackWindow.dsWebFeq, FieldName(kNickname)},
      {ui->teDbEdtLogDate, feedbackWindow.dsWebFeq, FieldName(kLogDate)},
      {ui->TeThemeDBEdit1, feedbackWindow.dsUserInfo, "c0"},
      {ui->TeThemeDBEdit2, feedbackWindow.dsUserInfo, "c3"},
      {ui->TeThemeDBEdit3, feedbackWindow.dsUserInfo, "c2"},
      {ui->TeThemeDBEdit4, feedbackWindow.dsUserInfo, "c19"},
      {ui->TeThemeDBEdit5, feedbackWindow.dsUserInfo, "c21"},
      {ui->TeThemeDBEdit6, feedbackWindow.dsUserInfo, "c22"},
  };
  for (const auto& e : edits) {
    e.edit->SetDataSource(e.source);
    e.edit->SetDataField(e.field);
  }
  ui->TeThemeDBMemo1->SetDataSource(feedbackWindow.dsWebFeq);
  ui->TeThemeDBMemo1->SetDataField(FieldName(kQues));
  ui->teDbMemAnsw->SetDataSource(feedbackWindow.dsWebFeq);
  ui->teDbMemAnsw->SetDataField(FieldName(kAnsw));
  ui->teDBLCbxCity->SetDataSource(feedbackWindow.dsWebFeq);
  ui->teDBLCbxCity->SetDataField(FieldName(kCityId));
  ui->teDBLCbxCity->SetListSource(feedbackWindow.dsPubCity);
  ui->teDBLCbxCity->SetKeyField(FieldName(protocol::region_list::kCityId));
  ui->teDBLCbxCity->SetListField(FieldName(protocol::region_list::kCityName));

  ui->lblDeskNote->hide();  // until the live desk has something to say
  // The record date is read to the second: its box keeps room for all of it.
  QLineEdit& logDate = *ui->teDbEdtLogDate;
  logDate.setMinimumWidth(
      logDate.fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) +
      logDate.textMargins().left() + logDate.textMargins().right() + kEditFrame);

  connect(ui->teBtnQuery, &QPushButton::clicked, this,
          vcl::Guarded(this, &TfrmAnsw::teBtnQueryClick));
  // Cancel needs no handler: the button closes with the cancel result.
  connect(ui->TeThemeButton1, &QPushButton::clicked, this, &QDialog::reject);

  const protocol::Offers offers = feedbackWindow.ZEBClient->Offers();
  if (protocol::Offered(offers, protocol::kOfferReplyTemplates)) {
    templates = new ReplyTemplateChooser(*this, feedbackWindow);
  }
  asksBeforeDiscarding_ = protocol::Offered(offers, protocol::kOfferDiscardQuestion);
}

TfrmAnsw::~TfrmAnsw() = default;

vcl::TDBMemo* TfrmAnsw::ReplyMemo() const { return ui->teDbMemAnsw; }

void TfrmAnsw::PlaceTemplateChooser(QWidget* label, QWidget* row, QWidget* box) {
  ui->replyLayout->addWidget(label, kTemplateRow, 0);
  ui->replyLayout->addWidget(row, kTemplateRow, 1, 1, -1);
  QWidget::setTabOrder(ui->teDBLCbxCity, box);
  QWidget::setTabOrder(box, ui->teBtnQuery);
}

// Blanks the six profile boxes and leaves those bound to the entry alone.
void TfrmAnsw::ClearProfileBoxes() {
  for (vcl::TDBEdit* edit : {ui->TeThemeDBEdit1, ui->TeThemeDBEdit2, ui->TeThemeDBEdit3,
                             ui->TeThemeDBEdit4, ui->TeThemeDBEdit5, ui->TeThemeDBEdit6}) {
    edit->setText(QString());
  }
}

void TfrmAnsw::FormShow() {
  // The baseline for Escape: text changed and then typed back to this counts as unchanged.
  shownReply_ = ui->teDbMemAnsw->toPlainText();
  ui->teDbMemAnsw->setFocus();
  // End of the first line: after the greeting put in for a new reply.
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
  // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
  // The focus is set first, as for a real key press.
  QCoreApplication::sendEvent(ui->teDbMemAnsw, &end);
}

void TfrmAnsw::keyPressEvent(QKeyEvent* event) {
  // Taken here because a QDialog would otherwise reject on Escape without asking. Escape with a
  // modifier goes on to the base class.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    vcl::RunGuarded([this] { FormKeyEscape(); });
    return;
  }
  vcl::TModalForm::keyPressEvent(event);
}

// Escape closes as cancel does. Where the host offers it, a reply the
// operator changed is thrown away only when they say so; No, the default,
// keeps them writing.
void TfrmAnsw::FormKeyEscape() {
  if (ui->teDbMemAnsw->toPlainText() != shownReply_ && asksBeforeDiscarding_ &&
      !zeb::QuesDlg("回复内容已修改，确定放弃吗?", zeb::kQuesDefaultNo)) {
    return;
  }
  if (OnReplyDiscarded && ui->teDbMemAnsw->toPlainText() != shownReply_) OnReplyDiscarded();
  SetModalResult(vcl::TModalResult::Cancel);
}

void TfrmAnsw::teBtnQueryClick() {
  const QString region = ui->teDBLCbxCity->DisplayText();
  if (region.isEmpty()) {
    zeb::InfoDlg("请选择发布区域！");
    return;
  }
  std::string reply;
  // Text with no valid UTF-8 form is reported while the dialog is still open, and the operator can
  // correct it.
  try {
    reply = TypedText(ui->teDbMemAnsw->toPlainText(), feedback::kReplyValueName);
  } catch (const vcl::EConvertError& refusal) {
    zeb::InfoDlg(refusal.what());
    return;
  }
  // A reply of nothing but blanks closes with Ok, skipping the reply rules and the region
  // question; the caller has to deal with the empty text.
  if (vcl::Trim(reply).empty()) {
    SetModalResult(vcl::TModalResult::Ok);
    return;
  }
  // What the server would refuse after the dialog has gone is said here,
  // so the operator mends it in place.
  if (const std::string refusal = feedback::ReplyRefusal(reply, maxReplyChars_); !refusal.empty()) {
    zeb::InfoDlg(refusal);
    return;
  }
  // A no leaves the dialog open with the region and the text as they are.
  if (zeb::QuesDlg("确定发布区域为：" + region.toStdString() + "?")) {
    SetModalResult(vcl::TModalResult::Ok);
  }
}

void TfrmAnsw::ShowEarlierMessages(int count) {
  auto* label = findChild<QLabel*>(QStringLiteral("lblEarlierMessages"));
  // Made on the first call and found by its name afterwards, so calling again changes the number
  // and adds no second line.
  if (label == nullptr) {
    label = new QLabel(ui->TeThemeGroupBox1);
    label->setObjectName("lblEarlierMessages");
    // rowCount() is the index just past the last row, and a column span of -1 stretches the label
    // to the right edge.
    ui->userInfoLayout->addWidget(label, ui->userInfoLayout->rowCount(), 0, 1, -1);
  }
  label->setText(QStringLiteral("该号码此前留言%1条").arg(count));
}

void TfrmAnsw::ShowDeskNote(const QString& note) {
  ui->lblDeskNote->setText(note);
  ui->lblDeskNote->setVisible(!note.isEmpty());
}
