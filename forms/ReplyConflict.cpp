/*
 * Lets the operator settle a refused reply when another worker has answered the same entry.
 * ResolveRefusedReply fetches the newest version of the entry, and only if its reply is a new one
 * shows the modal dialog with both texts. Choose checks and stores the choice and closes the
 * dialog; ResolveRefusedReply then reads it, sends a reply if one is to be sent, and brings the
 * list's current row into line.
 */
#include "forms/ReplyConflict.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "feedback/Reply.h"
#include "forms/TypedText.h"
#include "forms/UntUserIdea.h"
#include "host/ZEBClient.h"
#include "platform/data/Errors.h"
#include "platform/data/TextRules.h"
#include "platform/ui/Application.h"
#include "platform/ui/HandlerGuard.h"
#include "protocol/DeskRequests.h"
#include "protocol/ListShape.h"
#include "protocol/Offers.h"

namespace list = protocol::feedback_list;

namespace {

std::string Text(const vcl::TClientDataSet& dataSet, list::Column column) {
  return dataSet.FieldByName(protocol::Name(column)).AsString();
}

QPlainTextEdit* ReplyBox(QWidget* parent, const char* name, const QString& text, bool readOnly) {
  auto* box = new QPlainTextEdit(text, parent);
  box->setObjectName(name);
  box->setReadOnly(readOnly);
  box->setTabChangesFocus(true);
  return box;
}

}  // namespace

TfrmReplyConflict::TfrmReplyConflict(QWidget* owner, const QString& theirWorker,
                                     const QString& theirs, const QString& mine,
                                     std::size_t maxReplyChars)
    : vcl::TModalForm(owner), maxReplyChars_(maxReplyChars) {
  setObjectName("TfrmReplyConflict");
  setWindowTitle("回复冲突");
  auto* layout = new QVBoxLayout(this);
  auto* intro =
      new QLabel(QString("工号 %1 已先回复了这条留言。请选择保留对方的回复、修改后发送对方的回复，"
                         "或仍发送您的回复（将替换对方的回复）。")
                     .arg(theirWorker),
                 this);
  intro->setObjectName("lblConflict");
  intro->setWordWrap(true);
  layout->addWidget(intro);

  auto* sides = new QHBoxLayout();
  auto* theirSide = new QVBoxLayout();
  theirSide->addWidget(new QLabel(QString("工号 %1 的回复（可修改）：").arg(theirWorker), this));
  // This box is kept in a member because Choose reads the edited text from it; the operator's own
  // reply is only shown.
  theirs_ = ReplyBox(this, "memTheirs", theirs, false);
  theirSide->addWidget(theirs_);
  auto* mySide = new QVBoxLayout();
  mySide->addWidget(new QLabel("您的回复：", this));
  mySide->addWidget(ReplyBox(this, "memMine", mine, true));
  sides->addLayout(theirSide);
  sides->addLayout(mySide);
  layout->addLayout(sides);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  const struct {
    const char* name;
    const char* caption;
    Choice choice;
  } choices[] = {
      {"btnKeepTheirs", "保留对方的回复(&K)", Choice::KeepTheirs},
      {"btnSendTheirs", "发送修改后的对方回复(&E)", Choice::SendTheirsEdited},
      {"btnSendMine", "仍发送我的回复(&S)", Choice::SendMine},
  };
  for (const auto& c : choices) {
    auto* button = new QPushButton(c.caption, this);
    button->setObjectName(c.name);
    // With auto-default on, as it is for push buttons in a dialog, Enter could press one of these
    // and settle the conflict unasked.
    button->setAutoDefault(false);
    // The choice is copied into the handler, since the table it comes from ends with the
    // constructor.
    connect(button, &QPushButton::clicked, this,
            [this, choice = c.choice] { vcl::RunGuarded([this, choice] { Choose(choice); }); });
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  resize(644, 320);
}

// Only an edited reply is checked here. When it is refused, the message is shown and the function
// returns before chosen_ is set, so the dialog stays open with the text still there to correct.
void TfrmReplyConflict::Choose(Choice choice) {
  if (choice == Choice::SendTheirsEdited) {
    std::string reply;
    try {
      reply = TypedText(theirs_->toPlainText(), feedback::kReplyValueName);
    } catch (const vcl::EConvertError& refusal) {
      zeb::InfoDlg(refusal.what());
      return;
    }
    if (const std::string refusal = feedback::ReplyRefusal(reply, maxReplyChars_);
        !refusal.empty()) {
      zeb::InfoDlg(refusal);
      return;
    }
    edited_ = std::move(reply);
  }
  chosen_ = choice;
  SetModalResult(vcl::TModalResult::Ok);
}

// Returns true only after the row has been given the settled reply. Each false leaves the row as
// it was: no offer from the host, a failed or empty look, no competing reply, or a dialog left
// without a choice.
bool ResolveRefusedReply(TfrmUserIdea& window, const std::string& listedReply) {
  zeb::TZEBClient& client = *window.ZEBClient;
  if (!protocol::Offered(client.Offers(), protocol::kOfferNewestVersion)) return false;
  vcl::TClientDataSet& row = window.cdsWebFaq;
  const std::string id = Text(row, list::kId);
  vcl::Variant packet;
  vcl::TClientDataSet newest;
  try {
    client.OpenByServerFlag(std::string(protocol::kNewestEntryFlag), id, packet,
                            protocol::kFirstRecord, protocol::kLastRecord);
    newest.SetData(packet);
  } catch (const std::exception&) {
    return false;  // the refusal says more than a failed look
  }
  if (newest.IsEmpty()) return false;
  const std::string theirs = Text(newest, list::kAnsw);
  // A reply equal to the listed one was already there when the operator began, and a blank one
  // competes with nothing. In both cases there is no conflict to show.
  if (theirs == listedReply || vcl::Trim(theirs).empty()) return false;
  const std::string theirWorker = Text(newest, list::kStaffNo);
  const std::string theirRegion = Text(newest, list::kCityId);
  const std::string mine = Text(row, list::kAnsw);
  const std::string myRegion = Text(row, list::kCityId);

  TfrmReplyConflict dialog(
      vcl::Application()->MainForm(), QString::fromStdString(theirWorker),
      QString::fromStdString(theirs), QString::fromStdString(mine),
      static_cast<std::size_t>(row.FieldByName(protocol::Name(list::kAnsw)).Size()));
  dialog.ShowModal();
  // These starting values are the ones SendMine sends: own text, the row's region, own worker
  // number. The other choices replace what differs.
  std::string reply = mine;
  std::string region = myRegion;
  std::string staffNo = client.GetWorkerNO();
  switch (dialog.Chosen()) {
    case TfrmReplyConflict::Choice::None:
      return false;
    case TfrmReplyConflict::Choice::KeepTheirs:
      // Nothing is sent for this choice, as the server already holds this reply; only the row
      // below takes it over.
      reply = theirs;
      region = theirRegion;
      staffNo = theirWorker;
      break;
    case TfrmReplyConflict::Choice::SendTheirsEdited:
      reply = dialog.Edited();
      // The edited text keeps the region of the newest version but goes out under the operator's
      // own number, through the same request as SendMine. If that request throws, the row has not
      // been touched yet.
      region = theirRegion;
      [[fallthrough]];
    case TfrmReplyConflict::Choice::SendMine:
      client.UpdateByServerFlag(std::string(protocol::kUpdateFlag),
                                feedback::ReplyParameters(reply, region, staffNo, id));
      break;
  }
  // The row shows what the server now holds.
  const vcl::TDataSetState state = row.State();
  // A row already being edited or inserted is written to as it stands; otherwise the fields need
  // Edit first.
  if (state != vcl::TDataSetState::Edit && state != vcl::TDataSetState::Insert) row.Edit();
  row.FieldByName(protocol::Name(list::kAnsw)).SetAsString(reply);
  row.FieldByName(protocol::Name(list::kCityId)).SetAsString(region);
  row.FieldByName(protocol::Name(list::kStaffNo)).SetAsString(staffNo);
  // Makes the new values part of the loaded data, so they do not remain as pending changes in the
  // data set's log.
  row.MergeChangeLog();
  return true;
}
