/*
 * Puts what the host knows about a subscriber beside the current feedback entry. Which parts work
 * is settled once, in the constructor, from the host's offers; the public calls then return early
 * for whatever was not offered. Each request is keyed from the current row of the form's list, and
 * its answer is loaded into a local data set that lasts for the one call. Messages go out to the
 * host's customer view under field names that carry the entry's id, and a pick comes back through
 * a callback that reads the id out of that name. Replies go into a dialog that is built on first
 * use and refilled afterwards.
 */
#include "forms/SubscriberHistory.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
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

// Reads the row the data set stands on, so the result changes as a loop steps or the operator
// moves in the list.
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

// The reply history's columns: time, worker, region, and the reply last.
constexpr int kHistoryColumns = 4;
// Has to stay the last column: the ones before it are sized to their contents, and the last is
// stretched over the rest.
constexpr int kReplyColumn = 3;

}  // namespace

SubscriberHistory::SubscriberHistory(TfrmUserIdea& form)
    : QObject(&form),
      form_(form),
      offersMessages_(
          protocol::Offered(form.ZEBClient->Offers(), protocol::kOfferSubscriberMessages)),
      offersReplies_(protocol::Offered(form.ZEBClient->Offers(), protocol::kOfferReplyHistory)) {
  // Of() finds the object by this name among the form's direct children, so the two strings must
  // agree.
  setObjectName("subscriberHistory");
  if (!offersReplies_) return;
  historyAction_ = new QAction(QStringLiteral("回复记录(&H)"), &form);
  historyAction_->setObjectName("pmiReplyHistory");
  historyAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  historyAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // A shortcut limited to a widget and its children works only for a widget the action was added
  // to; being in the context menu alone would not do.
  form.addAction(historyAction_);
  form.pmWebFaq->insertAction(form.GenAppealAction(), historyAction_);
  connect(historyAction_, &QAction::triggered, this,
          [this] { vcl::RunGuarded([this] { ShowReplyHistory(); }); });
}

SubscriberHistory::~SubscriberHistory() {
  // The host was given a callback only if ShowSubscriber got that far. That callback holds `this`,
  // so it is taken back before the object goes.
  if (!listening_) return;
  // A destructor is noexcept by default: an exception leaving it would end the program.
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

  // Both requests are made before anything is written to the customer view, so if either throws,
  // no field has been set by this call.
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

  // A failure is recognised by the text of the answer's first field. Without a usable profile only
  // the captions are skipped; the messages below are still shown.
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
    // The entry the operator already stands on is not one of the "other" messages.
    if (id == current) continue;
    std::string text = Text(others, protocol::Name(messages::kQues));
    const std::string reply = Text(others, protocol::Name(messages::kAnsw));
    // An answered message reads like "question ｜ 回复（1001，2024-05-01）：answer", with worker and date
    // in the brackets; one without a reply ends in "未回复".
    if (reply.empty()) {
      text += " ｜ 未回复";
    } else {
      text += " ｜ 回复（" + Text(others, protocol::Name(messages::kStaffNo)) + "，" +
              Text(others, protocol::Name(messages::kAnswDate)) + "）：" + reply;
    }
    // The id makes the names of two messages left at the same time differ, and Choose needs it to
    // find the entry. Message 812 gets a name such as "留言 2024-05-01 09:30:00 #812".
    host.SetCommonInfoField(Str(kMessageField) + Text(others, protocol::Name(messages::kLogDate)) +
                                Str(kEntryMark) + id,
                            Utf16(text));
  }
  // Registered once and kept for the life of this object; later calls only set fields.
  if (!listening_) {
    host.SetCommonInfoChosen(
        [this](const std::string& field) { vcl::RunGuarded([&] { Choose(field); }); });
    listening_ = true;
  }
}

// A picked message goes to its entry in the list, when the list holds it.
void SubscriberHistory::Choose(const std::string& field) {
  // rfind from position 0 tests for the prefix alone. A pick of a profile field such as "品牌" fails
  // it and is ignored.
  if (field.rfind(kMessageField, 0) != 0) return;
  // Searched from the end, because the id is what follows the last mark: "留言 2024-05-01 09:30:00
  // #812" gives "812".
  const std::size_t mark = field.rfind(kEntryMark);
  if (mark == std::string::npos) return;
  const std::string id = field.substr(mark + kEntryMark.size());
  if (form_.cdsWebFaq.Locate(protocol::Name(list::kId), id)) {
    form_.FeedbackGrid()->setFocus(Qt::OtherFocusReason);
  }
}

std::optional<int> SubscriberHistory::EarlierMessageCount() {
  // No value means the count is not offered, which a caller can tell apart from 0, no earlier
  // messages.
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
  // Position settles what equal times cannot. With ids 9, 7, 6, 4 at times 30, 20, 20, 10 and 7
  // current, 9 is not counted, 7 sets the flag, and 6 and 4 make 2, although 6 has the same time
  // as 7. If the current entry is not in the answer, the flag stays false and only strictly older
  // times count.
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

// The region's name as the list's regions give it; its code for one they
// do not hold.
QString SubscriberHistory::RegionName(const std::string& cityId) const {
  vcl::TClientDataSet& regions = form_.cdsPubCity;
  if (regions.Active()) {
    namespace region = protocol::region_list;
    // Both columns are looked up once, before the loop, and the rows are then read by number
    // instead of stepping with First and Next.
    const std::size_t id = regions.FieldByName(protocol::Name(region::kCityId)).Index();
    const std::size_t name = regions.FieldByName(protocol::Name(region::kCityName)).Index();
    for (int row = 0, count = regions.RecordCount(); row < count; ++row) {
      if (regions.DisplayText(row, id) == cityId) {
        return QString::fromStdString(regions.DisplayText(row, name));
      }
    }
  }
  return QString::fromStdString(cityId);
}

void SubscriberHistory::ShowReplyHistory() {
  if (!offersReplies_) return;
  vcl::TClientDataSet& entries = form_.cdsWebFaq;
  // Without a row there is no id to ask about. The menu action calls this inside RunGuarded, which
  // receives the exception.
  if (entries.IsEmpty()) throw vcl::EDatabaseError("没有可查看回复记录的用户心语");
  const std::string id = Text(entries, protocol::Name(list::kId));
  vcl::Variant found;
  form_.ZEBClient->OpenByServerFlag(Str(protocol::kReplyHistoryFlag), id, found,
                                    protocol::kFirstRecord, protocol::kLastRecord);
  vcl::TClientDataSet history;
  history.SetData(found);

  // Kept after closing, so a second call refills the same window, even while it is open.
  if (historyWindow_ == nullptr) historyWindow_ = NewHistoryWindow();
  historyWindow_->setWindowTitle(QStringLiteral("回复记录 — 记录编号 %1（共%2次回复）")
                                     .arg(QString::fromStdString(id))
                                     .arg(history.RecordCount()));
  auto* table = historyWindow_->findChild<QTableWidget*>(QStringLiteral("tblReplyHistory"));
  // The rows must exist before setItem can fill them. On a refill, setItem deletes the item it
  // replaces, and the table owns the new one.
  table->setRowCount(history.RecordCount());
  int row = 0;
  for (history.First(); !history.Eof(); history.Next(), ++row) {
    const QString cells[kHistoryColumns] = {
        QString::fromStdString(Text(history, protocol::Name(replies::kRepliedAt))),
        QString::fromStdString(Text(history, protocol::Name(replies::kStaffNo))),
        RegionName(Text(history, protocol::Name(replies::kCityId))),
        QString::fromStdString(Text(history, protocol::Name(replies::kAnsw)))};
    for (int column = 0; column < kHistoryColumns; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      // The column shows a long reply cut off, so the tooltip carries it whole.
      if (column == kReplyColumn) item->setToolTip(cells[column]);
      table->setItem(row, column, item);
    }
  }
  for (int column = 0; column < kReplyColumn; ++column) table->resizeColumnToContents(column);
  // The newest reply is the one looked for first.
  table->setCurrentCell(table->rowCount() - 1, 0);
  // An empty history has no current cell; -1 empties the text box.
  if (table->rowCount() == 0) ShowReplyText(-1);
  // Shown without blocking, so the list stays usable beside it. Raising and activating matter when
  // the window was already open behind others.
  historyWindow_->show();
  historyWindow_->raise();
  historyWindow_->activateWindow();
  table->setFocus(Qt::OtherFocusReason);
}

// The list of replies with, under it, the whole text of the one the cursor
// is on: a reply is read whole however long it is, with the keyboard too.
QDialog* SubscriberHistory::NewHistoryWindow() {
  auto* window = new QDialog(&form_);
  window->setObjectName("dlgReplyHistory");
  auto* table = new QTableWidget(0, kHistoryColumns, window);
  table->setObjectName("tblReplyHistory");
  table->setHorizontalHeaderLabels({QStringLiteral("回复时间"), QStringLiteral("工号"),
                                    QStringLiteral("发布区域"), QStringLiteral("回复内容")});
  table->horizontalHeader()->setStretchLastSection(true);
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  // Tab then leaves the table for the next control instead of walking through its cells.
  table->setTabKeyNavigation(false);
  table->setWordWrap(false);
  auto* listLabel = new QLabel(QStringLiteral("回复(&L)："), window);
  listLabel->setBuddy(table);

  auto* text = new QPlainTextEdit(window);
  text->setObjectName("memReplyHistoryText");
  text->setReadOnly(true);
  text->setTabChangesFocus(true);
  // Set after setReadOnly, which resets these flags to mouse selection only; the keyboard could
  // not move through the text otherwise.
  text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  auto* textLabel = new QLabel(QStringLiteral("回复全文(&W)："), window);
  textLabel->setBuddy(text);

  auto* close = new QPushButton(QStringLiteral("关闭(&C)"), window);
  close->setObjectName("btnCloseReplyHistory");
  // Buttons in a dialog are auto-default unless told otherwise, and Enter in the table would then
  // close the window.
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, window, &QDialog::close);
  connect(table, &QTableWidget::currentCellChanged, this,
          [this](int row) { vcl::RunGuarded([&] { ShowReplyText(row); }); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(listLabel);
  layout->addWidget(table, 3);
  layout->addWidget(textLabel);
  layout->addWidget(text, 2);
  layout->addLayout(buttons);
  window->resize(640, 420);
  return window;
}

// Needs historyWindow_ set. The table has no rows while NewHistoryWindow builds it, so its signal
// cannot come before the pointer is stored. A negative row or a missing item shows empty text.
void SubscriberHistory::ShowReplyText(int row) {
  const auto* table = historyWindow_->findChild<QTableWidget*>(QStringLiteral("tblReplyHistory"));
  const QTableWidgetItem* reply = row >= 0 ? table->item(row, kReplyColumn) : nullptr;
  historyWindow_->findChild<QPlainTextEdit*>(QStringLiteral("memReplyHistoryText"))
      ->setPlainText(reply != nullptr ? reply->text() : QString());
}

}  // namespace useridea
