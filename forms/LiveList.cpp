/*
 * Keeps the loaded list in step with what colleagues do, and claims an entry while it is being
 * answered. News from the host reaches StoreChanged, is folded into one timed question, and
 * FetchChanges turns the answer into `marks_`, which the row delegate, the counts and the reply
 * dialog's note all read. A reply runs through BeginReply, ReplyOpened and EndReply in that order.
 * Claims depend on the presence offer and the rest on the store changes offer, and either may be
 * there without the other.
 */
#include "forms/LiveList.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

#include "feedback/LiveDesk.h"
#include "forms/UntAnsw.h"
#include "forms/UntUserIdea.h"
#include "host/ZEBClient.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/TextRules.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/HandlerGuard.h"
#include "protocol/ListShape.h"
#include "protocol/LiveProtocol.h"
#include "protocol/Offers.h"
#include "protocol/RequestProtocol.h"

namespace {

namespace list = protocol::feedback_list;
namespace changed = protocol::changed_entries;

std::string Str(std::string_view text) { return std::string(text); }
QString QText(const std::string& text) { return QString::fromStdString(text); }

// The grid's columns (TfrmUserIdea's): the reply's region by name, and the
// replying worker's, where a row's mark is shown.
constexpr int kRegionColumn = 4;
// Both are positions in the grid, so rearranging its columns means changing them here too.
constexpr int kMarkColumn = 5;

// The width a cell of `grid` needs to show `text` whole, as its style
// measures a cell; the grid line takes a cell's last pixel.
int CellWidth(const QTableView& grid, const QString& text) {
  // Asks the style for the size of an item cell rather than measuring the text alone, so that the
  // cell's margins are included.
  QStyleOptionViewItem cell;
  cell.initFrom(&grid);
  cell.font = grid.font();
  cell.features = QStyleOptionViewItem::HasDisplay;
  cell.widget = &grid;
  cell.text = text;
  return grid.style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, {}, &grid).width() +
         (grid.showGrid() ? 1 : 0);
}

// Paints the rows as the live desk marks them: a gone row grey, the mark in
// the replying worker's column, the claim's holder in its tooltip.
class LiveRowDelegate final : public QStyledItemDelegate {
 public:
  LiveRowDelegate(const LiveList& live, QObject* parent)
      : QStyledItemDelegate(parent), live_(&live) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (live_ == nullptr) return;
    // Both colours are set, because a selected row is drawn with HighlightedText and would
    // otherwise look like a live one.
    if (live_->RowGone(index.row())) {
      option->palette.setColor(QPalette::Text, Qt::gray);
      option->palette.setColor(QPalette::HighlightedText, Qt::lightGray);
      option->font.setStrikeOut(true);
    }
    if (index.column() == kMarkColumn) {
      // Replaces the text for painting only; the data set keeps its own value in this column.
      if (const QString note = live_->RowNote(index.row()); !note.isEmpty()) option->text = note;
    }
  }
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() == QEvent::ToolTip && live_ != nullptr) {
      if (const QString tip = live_->RowTip(index.row()); !tip.isEmpty()) {
        QToolTip::showText(event->globalPos(), tip, view);
        // Returning true ends the handling here; a row without a tip goes on to the usual tooltip.
        return true;
      }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }

 private:
  QPointer<const LiveList> live_;  // the window lets it go before its grid
};

}  // namespace

// The timers are set up in any case, as claims need one even without store news. Without store
// news the constructor ends before the delegate, labels and F5 are made, so code that uses the
// labels has to test Follows or the pointer first.
LiveList::LiveList(TfrmUserIdea& window) : QObject(&window), window_(window) {
  setObjectName("liveList");
  offers_ = window_.ZEBClient->Offers();
  SetIntervals({});
  // These three fire once for each start; `renew_` keeps repeating until EndReply stops it.
  fetch_.setSingleShot(true);
  claimLapse_.setSingleShot(true);
  retry_.setSingleShot(true);
  connect(&renew_, &QTimer::timeout, this, [this] {
    // A renewal that fails is let go: the claim is only a warning, and the
    // next one tries again.
    try {
      vcl::Variant others;
      // Sent with the same `true` as a claim the operator insisted on, and without a look at
      // `others`: the question was settled when the reply began.
      window_.ZEBClient->OpenByServerFlag(
          Str(protocol::kClaimFlag),
          feedback::ClaimParameters(claimed_, window_.ZEBClient->GetWorkerNO(), true), others,
          protocol::kFirstRecord, protocol::kLastRecord);
    } catch (const std::exception& error) {
      qWarning("%s", error.what());
    }
  });
  connect(&fetch_, &QTimer::timeout, this, [this] { FetchChanges(); });
  connect(&claimLapse_, &QTimer::timeout, this, [this] { DropLapsedClaims(); });
  connect(&retry_, &QTimer::timeout, this, [this] { StoreChanged(); });
  if (!Follows()) return;
  window_.FeedbackGrid()->setItemDelegate(new LiveRowDelegate(*this, window_.FeedbackGrid()));
  // The live counts share the caption's line: the grid keeps its height.
  auto* line = new QWidget(&window_);
  line->setObjectName("liveLine");
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  newLabel_ = new QLabel(line);
  newLabel_->setObjectName("lblNewEntries");
  newLabel_->hide();
  waitingLabel_ = new QLabel(line);
  waitingLabel_->setObjectName("lblWaiting");
  if (auto* layout =
          qobject_cast<QBoxLayout*>(window_.RecordCountLabel()->parentWidget()->layout())) {
    // The line is put in at the caption's place while the caption is still there to be found;
    // adding the caption to `row` then moves it into the line.
    layout->insertWidget(layout->indexOf(window_.RecordCountLabel()), line);
    row->addWidget(newLabel_);
    row->addStretch(1);
    row->addWidget(window_.RecordCountLabel());
    row->addWidget(waitingLabel_);
  }
  auto* bringIn = new QShortcut(QKeySequence(Qt::Key_F5), &window_);
  bringIn->setContext(Qt::WidgetWithChildrenShortcut);
  connect(bringIn, &QShortcut::activated, this, vcl::Guarded(this, &LiveList::BringInNew));
}

// The host must not be left with a pointer to an object that is gone.
LiveList::~LiveList() { Stop(); }

void LiveList::SetIntervals(const Intervals& intervals) {
  renew_.setInterval(intervals.renewClaim);
  retry_.setInterval(intervals.retryQuestion);
}

bool LiveList::Presence() const { return protocol::Offered(offers_, protocol::kOfferPresence); }
bool LiveList::Follows() const { return protocol::Offered(offers_, protocol::kOfferStoreChanges); }

void LiveList::Start() {
  if (!Follows() || watching_) return;
  window_.ZEBClient->WatchStore(this);
  // Set only once the host has accepted the watcher; if the call throws, Stop has nothing to undo.
  watching_ = true;
}

void LiveList::Stop() {
  if (!watching_) return;
  // Cleared first, so that news still coming in during the steps below is ignored by StoreChanged.
  watching_ = false;
  fold_.Reset();
  fetch_.stop();
  retry_.stop();
  // Stop also runs from the destructor, where an exception getting out would end the program.
  try {
    window_.ZEBClient->WatchStore(nullptr);
  } catch (const std::exception& error) {
    qWarning("%s", error.what());  // the host session is gone already
  }
}

// Forgets everything known about the previous list. With `since_` at 0 the next question starts
// from the beginning again. The measured widths stay, since they depend on a note's text and not
// on the list.
void LiveList::Listed() {
  if (!Follows()) return;
  marks_.clear();
  marksNeed_ = 0;
  since_ = 0;
  newEntries_ = 0;
  claimLapse_.stop();
  if (newLabel_ != nullptr) newLabel_->hide();
}

// Turns a row's position into its entry's id. Marks are kept by id, so they stay with their entry
// when the list is sorted or narrowed. A row outside the list gives 0.
std::int64_t LiveList::RowId(int row) const {
  const vcl::TClientDataSet& list = window_.cdsWebFaq;
  if (!list.Active() || row < 0 || row >= list.RecordCount()) return 0;
  const std::size_t field = list.FieldByName(protocol::Name(list::kId)).Index();
  return std::atoll(const_cast<vcl::TClientDataSet&>(list).DisplayText(row, field).c_str());
}

const LiveList::Mark* LiveList::MarkOf(int row) const {
  // Asked for every cell painted: as long as there are no marks, the id is not even read.
  if (marks_.empty()) return nullptr;
  const auto found = marks_.find(RowId(row));
  return found != marks_.end() ? &found->second : nullptr;
}

QString LiveList::RowNote(int row) const {
  const Mark* mark = MarkOf(row);
  return mark != nullptr ? NoteOf(*mark) : QString();
}

// The first state that applies wins. An entry saved here that a colleague has since claimed still
// shows the saved mark, and a deletion hides everything else.
QString LiveList::NoteOf(const Mark& mark) {
  if (mark.state == Mark::State::Deleted) return QText(feedback::DeleteMark(mark.by, mark.byName));
  if (mark.savedHere) return QText(Str(feedback::kSavedMark));
  if (mark.state == Mark::State::Replied) return QText(feedback::ReplyMark(mark.by, mark.byName));
  if (!mark.claimBy.empty()) return QText(feedback::ClaimMark(mark.claimBy, mark.claimName));
  return {};
}

// The grid elides a cell's text that does not fit its column: the marks'
// column widens to the widest mark. The region column, which has the view's
// default width, gives what its title and the regions' names do not need,
// so that the grid stays as wide as it was laid out where it can.
void LiveList::MeasureNote(const Mark& mark) {
  const QString note = NoteOf(mark);
  if (note.isEmpty()) return;
  // Widths are kept by text, so that a note shown on many rows is measured through the style only
  // once.
  auto found = noteWidths_.find(note);
  if (found == noteWidths_.end()) {
    // Notes name colleagues and states: a few dozen; bounded all the same.
    if (noteWidths_.size() >= 1000) noteWidths_.clear();
    found = noteWidths_.emplace(note, CellWidth(*window_.FeedbackGrid(), note)).first;
  }
  // Only grows until Listed sets it back to 0, so the column does not shrink when a mark goes
  // away.
  marksNeed_ = std::max(marksNeed_, found->second);
}

// With a mark column of 80 that needs 120, `grow` is 40. A region column of 100 that needs 75
// gives up 25, and the grid gets 15 wider in all.
void LiveList::FitMarkColumn() {
  vcl::TDBGrid* grid = window_.FeedbackGrid();
  const int needed = marksNeed_;
  const int grow = needed - grid->columnWidth(kMarkColumn);
  if (grow <= 0) return;
  // Starts from the title's width, so the heading stays readable even where the names are short or
  // the regions are not loaded.
  int regionNeeds = grid->horizontalHeader()->sectionSizeHint(kRegionColumn);
  vcl::TClientDataSet& regions = window_.cdsPubCity;
  if (regions.Active()) {
    const std::size_t name =
        regions.FieldByName(protocol::Name(protocol::region_list::kCityName)).Index();
    for (int row = 0, rows = regions.RecordCount(); row < rows; ++row) {
      regionNeeds = std::max(regionNeeds, CellWidth(*grid, QText(regions.DisplayText(row, name))));
    }
  }
  const int region = grid->columnWidth(kRegionColumn);
  // The clamp keeps a region column that is already narrower than its needs from being changed,
  // and takes no more than the marks' column gains.
  grid->setColumnWidth(kRegionColumn, region - std::clamp(region - regionNeeds, 0, grow));
  grid->setColumnWidth(kMarkColumn, needed);
}

// Tells the operator of the open reply about the one thing that matters most: a deletion first,
// then a new reply, then a claim. Empty when no reply is open or the entry has no mark.
QString LiveList::ReplyNote() const {
  if (!replying_) return {};
  const auto found = marks_.find(replying_->id);
  if (found == marks_.end()) return {};
  const Mark& mark = found->second;
  using feedback::ColleagueChange;
  const auto note = [](ColleagueChange change, const std::string& workerNo,
                       const std::string& name) {
    return QText(feedback::ReplyDialogNote(change, workerNo, name));
  };
  // The operator's own changes, from this seat or another, are no news.
  const bool others = mark.by != replying_->workerNo;
  if (mark.state == Mark::State::Deleted && others) {
    return note(ColleagueChange::Deleted, mark.by, mark.byName);
  }
  // A reply the entry was listed with (news for a claim brings it again)
  // is nothing new; one since is what a save would be refused for.
  if (mark.state == Mark::State::Replied && others &&
      (mark.by != replying_->listedBy || mark.answ != replying_->listedAnsw)) {
    return note(ColleagueChange::Replied, mark.by, mark.byName);
  }
  if (!mark.claimBy.empty()) return note(ColleagueChange::Claimed, mark.claimBy, mark.claimName);
  return {};
}

// Only a claim has a tip. The time held is the one told in the last answer and does not run on in
// between.
QString LiveList::RowTip(int row) const {
  const Mark* mark = MarkOf(row);
  if (mark == nullptr || mark->claimBy.empty()) return {};
  return QString::fromStdString(
      feedback::ClaimTip(mark->claimBy, mark->claimName, mark->claimHeld));
}

bool LiveList::RowGone(int row) const {
  const Mark* mark = MarkOf(row);
  return mark != nullptr && mark->state == Mark::State::Deleted;
}

// A mark that carries a state from the store is newer than the listed reply text and decides
// alone. Otherwise a row counts when its listed reply is blank and none was saved here: an entry
// listed as unanswered and since marked replied is not counted.
int LiveList::Waiting() const {
  auto& list = const_cast<vcl::TClientDataSet&>(window_.cdsWebFaq);
  if (!list.Active()) return 0;
  const std::size_t answ = list.FieldByName(protocol::Name(list::kAnsw)).Index();
  int waiting = 0;
  for (int row = 0, rows = list.RecordCount(); row < rows; ++row) {
    const Mark* mark = MarkOf(row);
    if (mark != nullptr && mark->state != Mark::State::Listed) {
      if (mark->state == Mark::State::Waiting && !mark->savedHere) ++waiting;
      continue;
    }
    if (mark != nullptr && mark->savedHere) continue;
    if (vcl::Trim(list.DisplayText(row, answ)).empty()) ++waiting;
  }
  return waiting;
}

void LiveList::ShowCounts() {
  // Also keeps the labels from being used where the constructor did not make them.
  if (!Follows() || !window_.cdsWebFaq.Active()) return;
  waitingLabel_->setText(QString("，待回复%1条").arg(Waiting()));
  newLabel_->setVisible(newEntries_ > 0);
  newLabel_->setText(QString("%1 条新留言，按 F5 载入").arg(newEntries_));
}

// The data set has to stand on entry `id`, as the worker and reply it was listed with are read
// from the current record. ReplyNote compares later news with them. False means that the operator
// chose to leave the entry to its holder; nothing has been recorded then.
bool LiveList::BeginReply(const std::string& id) {
  if (Presence() && !Claim(id)) return false;
  if (Follows()) {
    const vcl::TClientDataSet& list = window_.cdsWebFaq;
    replying_ = Replying{
        std::atoll(id.c_str()), list.FieldByName(protocol::Name(list::kStaffNo)).AsString(),
        list.FieldByName(protocol::Name(list::kAnsw)).AsString(), window_.ZEBClient->GetWorkerNO()};
  }
  return true;
}

// The first request asks for the claim without insisting. Any row in the answer is a colleague's
// claim, and the operator is asked, with No as the default; on Yes the request is sent again with
// `true`. Unlike in a renewal, a request that fails here is not caught and ends the reply's start
// in the caller.
bool LiveList::Claim(const std::string& id) {
  const std::string worker = window_.ZEBClient->GetWorkerNO();
  vcl::Variant others;
  window_.ZEBClient->OpenByServerFlag(Str(protocol::kClaimFlag),
                                      feedback::ClaimParameters(id, worker, false), others,
                                      protocol::kFirstRecord, protocol::kLastRecord);
  vcl::TClientDataSet claims{"claims"};
  claims.SetData(others);
  if (!claims.IsEmpty()) {
    namespace claim = protocol::live_claims;
    const std::string holder = claims.FieldByName(protocol::Name(claim::kStaffNo)).AsString();
    const std::string name = claims.FieldByName(protocol::Name(claim::kName)).AsString();
    const auto held = static_cast<std::int64_t>(
        std::atof(claims.FieldByName(protocol::Name(claim::kHeldSeconds)).AsString().c_str()));
    if (!zeb::QuesDlg(feedback::ClaimQuestion(holder, name, held), zeb::kQuesDefaultNo)) {
      return false;
    }
    window_.ZEBClient->OpenByServerFlag(Str(protocol::kClaimFlag),
                                        feedback::ClaimParameters(id, worker, true), others,
                                        protocol::kFirstRecord, protocol::kLastRecord);
  }
  // Set only now, when the claim has gone through: renewals send this id, and EndReply compares
  // with it.
  claimed_ = id;
  renew_.start();
  return true;
}

// Comes after BeginReply, whose record ReplyNote needs. The dialog is only borrowed, and EndReply
// has to be called before it is destroyed.
void LiveList::ReplyOpened(TfrmAnsw& dialog) {
  if (!Follows()) return;
  dialog_ = &dialog;
  dialog.ShowDeskNote(ReplyNote());
}

// Has to follow each successful BeginReply, whether the reply was saved or given up; otherwise the
// claim would go on being renewed.
void LiveList::EndReply(const std::string& id, bool saved) {
  replying_.reset();
  dialog_ = nullptr;
  if (saved && Follows()) {
    // Creates the mark if there is none, so the row shows as saved at once, before any news of it
    // comes back from the store.
    Mark& mark = marks_[std::atoll(id.c_str())];
    mark.savedHere = true;
    MeasureNote(mark);
    Repaint();
  }
  if (!Presence() || claimed_ != id) return;
  // Renewal stops before the claim is ended, so that a late tick cannot take it out again.
  renew_.stop();
  claimed_.clear();
  if (saved) return;  // the store ended the claim with the saved reply
  // An end that fails is let go: the claim lapses on its own.
  try {
    window_.ZEBClient->UpdateByServerFlag(
        Str(protocol::kEndClaimFlag),
        feedback::EndClaimParameters(id, window_.ZEBClient->GetWorkerNO()));
  } catch (const std::exception& error) {
    qWarning("%s", error.what());
  }
}

// Reached both by the host's news and by the retry timer. Without a loaded list there is nothing
// to mark, and the news is dropped.
void LiveList::StoreChanged() {
  if (!watching_ || !window_.cdsWebFaq.Active()) return;
  fold_.Signal(std::chrono::steady_clock::now());
  ArmFetch();
}

void LiveList::ArmFetch() {
  const auto due = fold_.Due();
  // A timer already running is left alone, so a steady stream of news cannot keep putting the
  // question off.
  if (!due || fetch_.isActive()) return;
  // Rounded up, so the timer does not fire before the time is due: 250.4 ms becomes 251. A time
  // already past gives a wait of 0.
  const auto wait =
      std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
  fetch_.start(static_cast<int>(std::max<std::int64_t>(0, wait.count())));
}

void LiveList::FetchChanges() {
  // Noted before the request goes out, so that news arriving while it runs is recorded after it
  // and can be picked up by ArmFetch at the end.
  fold_.Asked(std::chrono::steady_clock::now());
  vcl::Variant answer;
  // A question that fails is asked again a little later, without a message:
  // the store may be away for a moment, or the host busy with the window's
  // own request.
  try {
    window_.ZEBClient->OpenByServerFlag(
        Str(protocol::kChangesFlag),
        feedback::ChangesParameters(since_, window_.ZEBClient->GetWorkerNO()), answer,
        protocol::kFirstRecord, protocol::kLastRecord);
  } catch (const std::exception& error) {
    qWarning("%s", error.what());
    // `since_` has not moved, so the next question covers the same changes again and none are
    // lost.
    retry_.start();
    ArmFetch();
    return;
  }
  since_ = std::atoll(answer.At(protocol::kNextSince).AsText().c_str());
  // The answer's number replaces the old count and is not added to it.
  newEntries_ = static_cast<int>(answer.At(protocol::kNewEntries).AsInteger());
  vcl::TClientDataSet rows{"changes"};
  rows.SetData(answer.At(protocol::kChangedRows));
  const auto now = std::chrono::steady_clock::now();
  const auto text = [&rows](changed::Column column) {
    return rows.FieldByName(protocol::Name(column)).AsString();
  };
  // A server from before the names tells the numbers only.
  const vcl::TField* byName = rows.FindField(protocol::Name(changed::kByName));
  for (rows.First(); !rows.Eof(); rows.Next()) {
    Mark& mark = marks_[std::atoll(text(changed::kId).c_str())];
    const std::string state = text(changed::kState);
    // Any state other than deleted or replied is taken as waiting, so an entry whose reply was
    // withdrawn counts as waiting again.
    mark.state = state == changed::kStateDeleted   ? Mark::State::Deleted
                 : state == changed::kStateReplied ? Mark::State::Replied
                                                   : Mark::State::Waiting;
    mark.by = text(changed::kBy);
    mark.byName = byName != nullptr ? byName->AsString() : std::string();
    mark.answ = text(changed::kAnsw);
    // A colleague's reply has replaced the one saved here. NoteOf looks at `savedHere` before the
    // reply state, so it has to be cleared for theirs to show.
    if (mark.state == Mark::State::Replied && mark.by != window_.ZEBClient->GetWorkerNO()) {
      mark.savedHere = false;
    }
    mark.claimBy = text(changed::kClaimStaffNo);
    mark.claimName = text(changed::kClaimName);
    mark.claimHeld = static_cast<std::int64_t>(std::atof(text(changed::kClaimHeld).c_str()));
    // The expiry comes as seconds from now and is kept as a time on this seat's steady clock, so
    // the server's clock need not agree and setting the wall clock changes nothing: 90 means 90
    // seconds after this answer.
    mark.claimUntil = now + std::chrono::seconds(static_cast<std::int64_t>(
                                std::atof(text(changed::kClaimExpires).c_str())));
    MeasureNote(mark);
  }
  // Ends with Repaint, so the new marks are shown even when no claim has lapsed.
  DropLapsedClaims();
  ArmFetch();
}

// Lets claims run out without news from the store, then sets the timer for the next one due. With
// no claims left the timer is not started again.
void LiveList::DropLapsedClaims() {
  const auto now = std::chrono::steady_clock::now();
  auto next = std::chrono::steady_clock::time_point::max();
  for (auto& [id, mark] : marks_) {
    if (mark.claimBy.empty()) continue;
    if (mark.claimUntil <= now) {
      mark.claimBy.clear();
      mark.claimName.clear();
    } else {
      next = std::min(next, mark.claimUntil);
    }
  }
  if (next != std::chrono::steady_clock::time_point::max()) {
    // The cast cuts off fractions, so 1 ms is added: with 1500.7 ms left the timer runs 1501 ms
    // and fires after the lapse, not just before it.
    claimLapse_.start(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1));
  }
  Repaint();
}

// Marks are not part of the data set, so the grid does not notice a change in them and has to be
// told to redraw. The dialog is there only between ReplyOpened and EndReply.
void LiveList::Repaint() {
  ShowCounts();
  FitMarkColumn();
  window_.FeedbackGrid()->viewport()->update();
  if (dialog_) dialog_->ShowDeskNote(ReplyNote());
}

// Runs the window's own query through its button and then goes back to the entry the operator was
// on. With nothing listed there is no entry to return to, and the query alone is enough.
void LiveList::BringInNew() {
  vcl::TClientDataSet& list = window_.cdsWebFaq;
  if (!list.Active() || list.IsEmpty()) {
    window_.QueryButton()->click();
    return;
  }
  vcl::TBookmark bookmark = list.GetBookmark();
  // Frees the bookmark on every way out, also when the query or the return to the entry throws.
  struct Release {
    vcl::TClientDataSet& dataSet;
    vcl::TBookmark& bookmark;
    ~Release() { dataSet.FreeBookmark(bookmark); }
  } release{list, bookmark};
  window_.QueryButton()->click();
  list.GotoBookmark(bookmark);
}
