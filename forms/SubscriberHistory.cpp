#include "forms/SubscriberHistory.h"

#include <QAction>
#include <QDialog>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "feedback/Reply.h"
#include "forms/UntUserIdea.h"
#include "host/ZEBClient.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Errors.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/HandlerGuard.h"
#include "protocol/ListShape.h"
#include "protocol/Offers.h"
#include "protocol/RequestProtocol.h"

namespace useridea {

namespace {

namespace list = protocol::feedback_list;
namespace messages = protocol::caller_messages;
namespace replies = protocol::reply_history;

std::string Str(std::string_view text) { return std::string(text); }

std::string Text(const vcl::TClientDataSet& dataSet, std::string_view field) {
  return dataSet.FieldByName(field).AsString();
}

std::u16string Utf16(const std::string& text) {
  return QString::fromStdString(text).toStdU16String();
}

// The profile's columns in the business-support answer, with their captions.
constexpr std::pair<const char*, const char*> kProfileFields[] = {
    {"c0", "客户姓名"}, {"c3", "性别"},      {"c2", "客户级别"},
    {"c19", "品牌"},    {"c21", "所属县市"}, {"c22", "归属地市"}};

// A message's field in the customer view: its time and entry, which a pick
// of the field leads back to.
constexpr std::string_view kMessageField = "留言 ";
constexpr std::string_view kEntryMark = " #";

}  // namespace

SubscriberHistory::SubscriberHistory(TfrmUserIdea& form)
    : QObject(&form),
      form_(form),
      offersMessages_(
          protocol::Offered(form.ZEBClient->Offers(), protocol::kOfferSubscriberMessages)),
      offersReplies_(protocol::Offered(form.ZEBClient->Offers(), protocol::kOfferReplyHistory)) {
  setObjectName("subscriberHistory");
  if (!offersReplies_) return;
  historyAction_ = new QAction(QStringLiteral("回复记录(&H)"), &form);
  historyAction_->setObjectName("pmiReplyHistory");
  historyAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  historyAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  form.addAction(historyAction_);
  form.pmWebFaq->insertAction(form.GenAppealAction(), historyAction_);
  connect(historyAction_, &QAction::triggered, this,
          [this] { vcl::RunGuarded([this] { ShowReplyHistory(); }); });
}

SubscriberHistory::~SubscriberHistory() {
  if (!listening_) return;
  try {
    form_.ZEBClient->SetCommonInfoChosen(nullptr);
  } catch (const std::exception&) {
    // The host session is gone already: nobody is told any more.
  }
}

SubscriberHistory* SubscriberHistory::Of(const TfrmUserIdea& form) {
  return form.findChild<SubscriberHistory*>(QStringLiteral("subscriberHistory"),
                                            Qt::FindDirectChildrenOnly);
}

void SubscriberHistory::ShowSubscriber() {
  if (!offersMessages_) return;
  vcl::TClientDataSet& entries = form_.cdsWebFaq;
  const std::string callerno = Text(entries, protocol::Name(list::kCallerNo));
  const std::string current = Text(entries, protocol::Name(list::kId));
  zeb::TZEBClient& host = *form_.ZEBClient;

  vcl::Variant answer;
  host.SPShouLi(Str(protocol::kBossSystem), Str(protocol::kProfileRequestCode),
                feedback::ProfileParameters(callerno, host.GetWorkerNO()), answer);
  vcl::TClientDataSet profile;
  profile.SetData(answer.At(protocol::kProfilePacketIndex));

  vcl::Variant found;
  host.OpenByServerFlag(Str(protocol::kCallerMessagesFlag), callerno, found, protocol::kFirstRecord,
                        protocol::kLastRecord);
  vcl::TClientDataSet others;
  others.SetData(found);

  if (profile.FieldCount() > 0 && !profile.IsEmpty() &&
      !feedback::IsProfileFailure(profile.Fields(0).AsString())) {
    for (const auto& [column, caption] : kProfileFields) {
      if (const vcl::TField* field = profile.FindField(column)) {
        host.SetCommonInfoField(caption, Utf16(field->AsString()));
      }
    }
  }
  for (others.First(); !others.Eof(); others.Next()) {
    const std::string id = Text(others, protocol::Name(messages::kId));
    if (id == current) continue;
    std::string text = Text(others, protocol::Name(messages::kQues));
    const std::string reply = Text(others, protocol::Name(messages::kAnsw));
    if (reply.empty()) {
      text += " ｜ 未回复";
    } else {
      text += " ｜ 回复（" + Text(others, protocol::Name(messages::kStaffNo)) + "，" +
              Text(others, protocol::Name(messages::kAnswDate)) + "）：" + reply;
    }
    host.SetCommonInfoField(Str(kMessageField) + Text(others, protocol::Name(messages::kLogDate)) +
                                Str(kEntryMark) + id,
                            Utf16(text));
  }
  if (!listening_) {
    host.SetCommonInfoChosen(
        [this](const std::string& field) { vcl::RunGuarded([&] { Choose(field); }); });
    listening_ = true;
  }
}

// A picked message goes to its entry in the list, when the list holds it.
void SubscriberHistory::Choose(const std::string& field) {
  if (field.rfind(kMessageField, 0) != 0) return;
  const std::size_t mark = field.rfind(kEntryMark);
  if (mark == std::string::npos) return;
  const std::string id = field.substr(mark + kEntryMark.size());
  if (form_.cdsWebFaq.Locate(protocol::Name(list::kId), id)) {
    form_.FeedbackGrid()->setFocus(Qt::OtherFocusReason);
  }
}

std::optional<int> SubscriberHistory::EarlierMessageCount() {
  if (!offersMessages_) return std::nullopt;
  vcl::TClientDataSet& entries = form_.cdsWebFaq;
  const std::string current = Text(entries, protocol::Name(list::kId));
  const double logdate = entries.FieldByName(protocol::Name(list::kLogDate)).AsFloat();
  vcl::Variant found;
  form_.ZEBClient->OpenByServerFlag(Str(protocol::kCallerMessagesFlag),
                                    Text(entries, protocol::Name(list::kCallerNo)), found,
                                    protocol::kFirstRecord, protocol::kLastRecord);
  vcl::TClientDataSet others;
  others.SetData(found);
  // Newest first: what follows the current entry came before it.
  int earlier = 0;
  bool passed = false;
  for (others.First(); !others.Eof(); others.Next()) {
    if (Text(others, protocol::Name(messages::kId)) == current) {
      passed = true;
    } else if (passed ||
               others.FieldByName(protocol::Name(messages::kLogDate)).AsFloat() < logdate) {
      ++earlier;
    }
  }
  return earlier;
}

void SubscriberHistory::ShowReplyHistory() {
  if (!offersReplies_) return;
  vcl::TClientDataSet& entries = form_.cdsWebFaq;
  if (entries.IsEmpty()) throw vcl::EDatabaseError("没有可查看回复记录的用户心语");
  const std::string id = Text(entries, protocol::Name(list::kId));
  vcl::Variant found;
  form_.ZEBClient->OpenByServerFlag(Str(protocol::kReplyHistoryFlag), id, found,
                                    protocol::kFirstRecord, protocol::kLastRecord);
  vcl::TClientDataSet history;
  history.SetData(found);

  if (historyWindow_ == nullptr) {
    historyWindow_ = new QDialog(&form_);
    historyWindow_->setObjectName("dlgReplyHistory");
    auto* table = new QTableWidget(0, 4, historyWindow_);
    table->setObjectName("tblReplyHistory");
    table->setHorizontalHeaderLabels({QStringLiteral("回复时间"), QStringLiteral("工号"),
                                      QStringLiteral("发布区域"), QStringLiteral("回复内容")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(historyWindow_);
    layout->addWidget(table);
    historyWindow_->resize(640, 260);
  }
  historyWindow_->setWindowTitle(QStringLiteral("回复记录 — 记录编号 %1（共%2次回复）")
                                     .arg(QString::fromStdString(id))
                                     .arg(history.RecordCount()));
  auto* table = historyWindow_->findChild<QTableWidget*>(QStringLiteral("tblReplyHistory"));
  table->setRowCount(history.RecordCount());
  int row = 0;
  for (history.First(); !history.Eof(); history.Next(), ++row) {
    const replies::Column columns[] = {replies::kRepliedAt, replies::kStaffNo, replies::kCityId,
                                       replies::kAnsw};
    for (int column = 0; column < 4; ++column) {
      table->setItem(row, column,
                     new QTableWidgetItem(
                         QString::fromStdString(Text(history, protocol::Name(columns[column])))));
    }
  }
  table->resizeColumnsToContents();
  historyWindow_->show();
  historyWindow_->raise();
}

}  // namespace useridea
