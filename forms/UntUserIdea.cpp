/*
 * Shows subscribers' messages in a list and lets an operator filter, answer and delete them
 * through ZEBClient. The constructor declares the record sets' fields and binds the controls,
 * FormCreate loads the regions, and FormShow sets the dates and runs the first query. The regions
 * must be there before the list, since its calculated region column is looked up in them. A reply
 * is written into the current row of cdsWebFaq while a modal window is open, then sent and merged,
 * or cancelled. Menu items, double click and Enter press the matching button, so each action has
 * one path.
 */
#include "forms/UntUserIdea.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "feedback/QueryParameters.h"
#include "feedback/RegionFilter.h"
#include "feedback/Reply.h"
#include "feedback/WorkOrder.h"
#include "forms/KeyboardHelp.h"
#include "forms/ListFields.h"
#include "forms/ListFind.h"
#include "forms/LiveList.h"
#include "forms/ModuleReferences.h"
#include "forms/ReplyConflict.h"
#include "forms/ReplyDraft.h"
#include "forms/SubscriberHistory.h"
#include "forms/TypedText.h"
#include "forms/UndoDelete.h"
#include "forms/UntAnsw.h"
#include "forms/ui_UntUserIdea.h"
#include "host/ZEBClient.h"
#include "platform/data/Errors.h"
#include "platform/data/TextRules.h"
#include "platform/ui/Application.h"
#include "platform/ui/DateConvert.h"
#include "platform/ui/HandlerGuard.h"
#include "protocol/ListShape.h"
#include "protocol/RequestProtocol.h"

using useridea::frmAnsw;
using useridea::frmUserIdea;
using vcl::FieldType;
using vcl::Guarded;
using vcl::TFieldDef;

namespace list = protocol::feedback_list;
namespace regions = protocol::region_list;
using protocol::Name;

namespace {

// The list's calculated field: the name of the region a reply is published to.
constexpr std::string_view kPubCityField = "pubcity";

std::string Str(std::string_view text) { return std::string(text); }

// Text of a field of the current row.
std::string Text(const vcl::TClientDataSet& dataSet, std::string_view field) {
  return dataSet.FieldByName(field).AsString();
}

// A field as the list's column, with the module's display label.
TFieldDef Declared(const protocol::ListColumn& column, std::string label = {}) {
  auto def = protocol::FieldOf<TFieldDef>(column);
  def.displayLabel = std::move(label);
  return def;
}

// The name of the region the reply is published to, looked up from its id:
// calculated, as long as a region's name.
TFieldDef PubCityField() {
  TFieldDef def = Declared(protocol::Column(protocol::region_list::kCityName), "发布区域");
  def.name = kPubCityField;
  def.calculated = true;
  return def;
}

std::u16string Utf16(const std::string& text) { return QString::fromUtf8(text).toStdU16String(); }

// Enter on the number pad carries KeypadModifier, so that flag is masked off before the test.
// Ctrl+Enter or Shift+Enter does not count.
bool IsEnter(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
         (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The width a read-only box needs to show `texts` whole.
int BoxWidthFor(const QLineEdit& box, const QStringList& texts) {
  const QFontMetrics metrics(box.font());
  int widest = 0;
  for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
  // A line edit's size hint is room for 17 'x' plus its frame and margins.
  const int chrome = box.sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * 17;
  // With a widest text of 80, a size hint of 150 and an 'x' 7 wide, the chrome is 150 - 119 = 31
  // and the box needs 80 + 31 + 1 = 112.
  return widest + chrome + 1;
}

}  // namespace

// setupUi has to run before anything touches a control, and the fields are declared before the
// controls are bound to them by name. The helpers come last because they build on the finished
// window.
TfrmUserIdea::TfrmUserIdea(QWidget* owner)
    : vcl::TMdiChildForm(owner),
      ui(std::make_unique<Ui::TfrmUserIdea>()),
      pmWebFaq(new QMenu(this)),
      ZEBClient(new zeb::TZEBClient(this)),
      ZEBTheme(new zeb::TZEBTheme(this)),
      dsWebFeq(new vcl::TDataSource(this)),
      dsPubCity(new vcl::TDataSource(this)),
      dsUserInfo(new vcl::TDataSource(this)) {
  ui->setupUi(this);
  pmWebFaq->setObjectName("pmWebFaq");
  ZEBClient->setObjectName("ZEBClient");
  ZEBTheme->setObjectName("ZEBTheme");
  ZEBTheme->SetZEBClient(ZEBClient);
  ZEBTheme->SetAutoDetect(false);
  dsWebFeq->setObjectName("dsWebFeq");
  dsPubCity->setObjectName("dsPubCity");
  dsUserInfo->setObjectName("dsUserInfo");

  pmWebFaq->addAction(ui->pmiUserInfo);
  pmWebFaq->addAction(ui->pmiGenAppeal);
  pmWebFaq->addSeparator()->setObjectName("N2");
  pmWebFaq->addAction(ui->pmiAnsw);
  pmWebFaq->addAction(ui->pmiDel);

  const QString dateFormat = QString::fromStdString(vcl::FormatSettings().ShortDateFormat);
  ui->TeDTPBegin->setDisplayFormat(dateFormat);
  ui->teDTPEnd->setDisplayFormat(dateFormat);

  DeclareFields();
  BindControls();

  // Event table.
  connect(ui->teBtnQuery, &QPushButton::clicked, this,
          Guarded(this, &TfrmUserIdea::teBtnQueryClick));
  connect(ui->TeThemeButton1, &QPushButton::clicked, this,
          Guarded(this, &TfrmUserIdea::TeThemeButton1Click));
  connect(ui->teBtnAnsw, &QPushButton::clicked, this, Guarded(this, &TfrmUserIdea::teBtnAnswClick));
  connect(ui->teBtnDel, &QPushButton::clicked, this, Guarded(this, &TfrmUserIdea::teBtnDelClick));
  connect(ui->teDbgWebFaq, &vcl::TDBGrid::dblClicked, this,
          Guarded(this, &TfrmUserIdea::teDbgWebFaqDblClick));
  connect(ui->teDbgWebFaq, &vcl::TDBGrid::returnPressed, this,
          Guarded(this, &TfrmUserIdea::teDbgWebFaqKeyEnter));
  for (QLineEdit* box : {ui->teEdtCallerNo, ui->teEdtStaffNo}) {
    connect(box, &QLineEdit::returnPressed, this, Guarded(this, &TfrmUserIdea::FilterKeyEnter));
  }
  for (vcl::TDateTimePicker* picker : {ui->TeDTPBegin, ui->teDTPEnd}) {
    connect(picker, &vcl::TDateTimePicker::returnPressed, this,
            Guarded(this, &TfrmUserIdea::FilterKeyEnter));
  }
  // The check box and the closed region list have no Enter of their own.
  ui->teCbxNotAnsw->installEventFilter(this);
  ui->tecbxCity->installEventFilter(this);
  // The detail boxes are measured by the current row's texts, so both a reloaded list and a move
  // to another row need a new fit.
  connect(dsWebFeq, &vcl::TDataSource::dataSetChanged, this, &TfrmUserIdea::FitDetailRow);
  connect(dsWebFeq, &vcl::TDataSource::scrolled, this, &TfrmUserIdea::FitDetailRow);
  // The panel is as narrow as the window lets it be: its boxes go onto two
  // rows rather than widen the window.
  ui->TeThemePanel3->setSizePolicy(QSizePolicy::Ignored,
                                   ui->TeThemePanel3->sizePolicy().verticalPolicy());
  // Resizes and font changes of the panel reach FitDetailRow through eventFilter.
  ui->TeThemePanel3->installEventFilter(this);
  connect(ui->pmiAnsw, &QAction::triggered, this, Guarded(this, &TfrmUserIdea::pmiAnswClick));
  connect(ui->pmiDel, &QAction::triggered, this, Guarded(this, &TfrmUserIdea::pmiDelClick));
  connect(ui->pmiUserInfo, &QAction::triggered, this,
          Guarded(this, &TfrmUserIdea::pmiUserInfoClick));
  connect(ui->pmiGenAppeal, &QAction::triggered, this,
          Guarded(this, &TfrmUserIdea::pmiGenAppealClick));
  // The grid reports the position in its viewport's coordinates, so the viewport, not the grid,
  // maps it to the screen.
  connect(ui->teDbgWebFaq, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    pmWebFaq->popup(ui->teDbgWebFaq->viewport()->mapToGlobal(at));
  });
  // Set before the first list is loaded, so that its rows already get their region names.
  cdsWebFaq.OnCalcFields = [this](vcl::TClientDataSet&) { cdsWebFaqCalcFields(); };
  // May be null; teBtnDelClick tests it before use.
  undoDelete = UndoDeleteBar::MakeFor(*this);
  new useridea::ListFind(*this);           // find and sort, owned by the form
  new useridea::SubscriberHistory(*this);  // where the host offers it
  liveList_ = new LiveList(*this);
  useridea::KeyboardHelp::Install(*this, *this, useridea::KeyboardHelp::From::List);
}

TfrmUserIdea::~TfrmUserIdea() {
  // These tell the host through the client, a child made before them, and
  // the form as it still is: they go before the form's members do.
  delete liveList_;
  delete useridea::SubscriberHistory::Of(*this);
  // The data sources watch the record sets, which as members go before the
  // form's children: let the sources go first.
  delete dsWebFeq;
  // Deleting a child takes it off the form's list of children, so the base destructor does not
  // delete it a second time.
  delete dsPubCity;
  delete dsUserInfo;
}

vcl::TDBGrid* TfrmUserIdea::FeedbackGrid() const { return ui->teDbgWebFaq; }
vcl::TDBMemo* TfrmUserIdea::QuestionMemo() const { return ui->teDbMemQues; }
vcl::TDBMemo* TfrmUserIdea::ReplyMemo() const { return ui->teDbMemAnsw; }
QLabel* TfrmUserIdea::RecordCountLabel() const { return ui->lblRecc; }
QBoxLayout* TfrmUserIdea::GridPanelLayout() const { return ui->gridLayout; }
QBoxLayout* TfrmUserIdea::FormLayout() const { return ui->formLayout; }
QPushButton* TfrmUserIdea::QueryButton() const { return ui->teBtnQuery; }
QPushButton* TfrmUserIdea::DeleteButton() const { return ui->teBtnDel; }
QAction* TfrmUserIdea::GenAppealAction() const { return ui->pmiGenAppeal; }

void TfrmUserIdea::DeclareFields() {
  using namespace protocol::feedback_list;
  // The list's columns in the packet's order, with the calculated region name
  // before the replying worker.
  for (std::size_t column = 0; column < kColumnCount; ++column) {
    if (column == kStaffNo) cdsWebFaq.AddField(PubCityField());
    // Only the region and the staff number carry a label here; they are also the two columns whose
    // titles BindControls leaves empty.
    cdsWebFaq.AddField(Declared(kColumns[column], column == kStaffNo ? "回复工号" : ""));
  }
  // An entry is its id: a bookmark finds it again after the list reloads.
  cdsWebFaq.SetKeyFields(Str(protocol::Name(kId)));

  for (const protocol::ListColumn& column : protocol::region_list::kColumns) {
    cdsPubCity.AddField(Declared(column));
  }
}

void TfrmUserIdea::BindControls() {
  using namespace protocol::feedback_list;
  using useridea::FieldName;
  // From here on the code only loads or moves the record sets; the bound controls get their rows
  // through these sources.
  dsWebFeq->SetDataSet(&cdsWebFaq);
  dsPubCity->SetDataSet(&cdsPubCity);
  dsUserInfo->SetDataSet(&cdsUserInfo);

  const struct {
    vcl::TDBEdit* edit;
    Column field;
  } edits[] = {{ui->teDbEdtCallerNo, kCallerNo},
               {ui->teDbEdtNickName, kNickname},
               {ui->teDbEdtLogDate, kLogDate},
               {ui->TeThemeDBEdit1, kStaffNo}};
  for (const auto& e : edits) {
    e.edit->SetDataSource(dsWebFeq);
    e.edit->SetDataField(FieldName(e.field));
  }
  ui->teDbMemQues->SetDataSource(dsWebFeq);
  ui->teDbMemQues->SetDataField(FieldName(kQues));
  ui->teDbMemAnsw->SetDataSource(dsWebFeq);
  ui->teDbMemAnsw->SetDataField(FieldName(kAnsw));

  // The row holds only a region id. The box finds that id in cdsPubCity and shows the name beside
  // it, and being read-only it never changes the row.
  ui->TeThemeDBLookupComboBox1->SetDataSource(dsWebFeq);
  ui->TeThemeDBLookupComboBox1->SetDataField(FieldName(kCityId));
  ui->TeThemeDBLookupComboBox1->SetListSource(dsPubCity);
  ui->TeThemeDBLookupComboBox1->SetKeyField(FieldName(protocol::region_list::kCityId));
  ui->TeThemeDBLookupComboBox1->SetListField(FieldName(protocol::region_list::kCityName));
  ui->TeThemeDBLookupComboBox1->SetReadOnly(true);

  ui->teDbgWebFaq->SetDataSource(dsWebFeq);
  ui->teDbgWebFaq->SetColumns({{FieldName(kLogDate), "留言日期", 120},
                               {FieldName(kNickname), "呢称", 125},
                               {FieldName(kCallerNo), "手机号码", 141},
                               {FieldName(kCityName), "城市名称", 146},
                               {useridea::FieldName(kPubCityField), "", -1},
                               {FieldName(kStaffNo), "", 72}});
}

void TfrmUserIdea::FormCreate() {
  // Gives the grid's panel the spare room when the window grows.
  ui->formLayout->setStretchFactor(ui->tePanelGrd, 1);
  LoadPubCity();
}

bool TfrmUserIdea::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      (watched == ui->teCbxNotAnsw || watched == ui->tecbxCity) &&
      IsEnter(*static_cast<QKeyEvent*>(event))) {
    // Guarded makes a handler and the second pair of parentheses runs it at once, so this Enter
    // goes through the same wrapper as the connected signals.
    Guarded(this, &TfrmUserIdea::FilterKeyEnter)();
    // Swallows the key, so the box does not act on it as well. Other keys fall through to the base
    // class.
    return true;
  }
  if (watched == ui->TeThemePanel3 &&
      (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) {
    // The event is not swallowed: it goes on to the base class and the panel still handles its own
    // resize.
    FitDetailRow();
  }
  return vcl::TMdiChildForm::eventFilter(watched, event);
}

// Measures what one row would need on each call, since the texts differ from entry to entry, but
// moves the widgets only when the number of rows changes. That keeps the many calls during a
// resize cheap.
void TfrmUserIdea::FitDetailRow() {
  QGridLayout& grid = *ui->detailLayout;
  const struct {
    QLabel* label;
    QWidget* box;
  } pairs[] = {{ui->lblDetCallerNo, ui->teDbEdtCallerNo},
               {ui->lblDetNickName, ui->teDbEdtNickName},
               {ui->lblDetLogDate, ui->teDbEdtLogDate},
               {ui->lblDetPubCity, ui->TeThemeDBLookupComboBox1},
               {ui->lblDetStaffNo, ui->TeThemeDBEdit1}};
  // Numbers, dates and regions are as wide as their longest text; the name
  // takes the rest of the row.
  const int callerNo = BoxWidthFor(*ui->teDbEdtCallerNo,
                                   {ui->teDbEdtCallerNo->text(), QStringLiteral("13800000000")});
  const int logDate = BoxWidthFor(
      *ui->teDbEdtLogDate, {ui->teDbEdtLogDate->text(), QStringLiteral("2000-12-28 20:00:00")});
  const int staffNo =
      BoxWidthFor(*ui->TeThemeDBEdit1, {ui->TeThemeDBEdit1->text(), QStringLiteral("80000")});
  // There is no sample text here: the width follows the current name alone, and an empty name
  // leaves just the frame and margins.
  const int nickname = BoxWidthFor(*ui->teDbEdtNickName, {ui->teDbEdtNickName->text()});
  const int region = ui->TeThemeDBLookupComboBox1->sizeHint().width();
  int labels = 0;
  for (const auto& pair : pairs) labels += pair.label->sizeHint().width();
  const QMargins margins = grid.contentsMargins();
  // Five labels and five boxes have nine gaps between them. With margins of 18 in all, labels 300,
  // gaps 9 * 6 = 54 and boxes 470, one row needs 842: a panel 842 wide keeps one row, one of 841
  // goes to two.
  const int oneRow = margins.left() + margins.right() + labels + 9 * grid.horizontalSpacing() +
                     callerNo + nickname + logDate + region + staffNo;
  const bool twoRows = ui->TeThemePanel3->width() < oneRow;
  // On two rows a long name can still be wider than its box, so the tooltip holds all of it. It is
  // set ahead of the early return because the name changes even when the layout does not.
  ui->teDbEdtNickName->setToolTip(ui->teDbEdtNickName->text());
  // detailRows_ starts at 0, which matches neither choice, so the first call builds the layout.
  // When one row stays, only the name's column has to follow the new name; on two rows the name
  // has no minimum to update.
  if (detailRows_ == (twoRows ? 2 : 1)) {
    if (!twoRows) grid.setColumnMinimumWidth(3, nickname);
    return;
  }
  detailRows_ = twoRows ? 2 : 1;
  // removeWidget only takes a widget out of the layout and does not delete it, so the same widgets
  // can be placed again below. Left in, they would occupy their old cells too.
  for (const auto& pair : pairs) {
    grid.removeWidget(pair.label);
    grid.removeWidget(pair.box);
  }
  grid.removeWidget(ui->lblDetQues);
  grid.removeWidget(ui->teDbMemQues);
  grid.removeWidget(ui->lblDetAnsw);
  grid.removeWidget(ui->teDbMemAnsw);
  // A grid layout keeps stretches and minimum widths for columns that have become empty. Without
  // this reset, column 9's minimum from the one-row layout would still take up width on two rows.
  for (int column = 0; column < 10; ++column) {
    grid.setColumnStretch(column, 0);
    grid.setColumnMinimumWidth(column, 0);
  }
  int memoRow = 1;
  if (!twoRows) {
    // Pair i takes columns 2i and 2i + 1: the region, pair 3, has its label in column 6 and its
    // box in column 7.
    for (int i = 0; i < 5; ++i) {
      grid.addWidget(pairs[i].label, 0, 2 * i);
      grid.addWidget(pairs[i].box, 0, 2 * i + 1);
    }
    // The region's column 7 gets no minimum, as its box is not measured by text but by its own
    // size hint.
    grid.setColumnMinimumWidth(1, callerNo);
    grid.setColumnMinimumWidth(3, nickname);
    grid.setColumnMinimumWidth(5, logDate);
    grid.setColumnMinimumWidth(9, staffNo);
    for (const auto& [column, stretch] : {std::pair{1, 3}, {3, 2}, {5, 3}, {7, 2}, {9, 2}}) {
      grid.setColumnStretch(column, stretch);
    }
  } else {
    // 手机号码 and 呢称 on the first row, the name to the row's end;
    // 留言日期, 发布区域 and 工号 below.
    grid.addWidget(pairs[0].label, 0, 0);
    grid.addWidget(pairs[0].box, 0, 1);
    grid.addWidget(pairs[1].label, 0, 2);
    // Spans columns 3 to 5, which on the row below hold the region box, the staff number's label
    // and its box.
    grid.addWidget(pairs[1].box, 0, 3, 1, 3);
    grid.addWidget(pairs[2].label, 1, 0);
    grid.addWidget(pairs[2].box, 1, 1);
    grid.addWidget(pairs[3].label, 1, 2);
    grid.addWidget(pairs[3].box, 1, 3);
    grid.addWidget(pairs[4].label, 1, 4);
    grid.addWidget(pairs[4].box, 1, 5);
    // Column 1 holds the phone number above the date, so it must fit the wider: for 100 and 150 it
    // gets 150.
    grid.setColumnMinimumWidth(1, std::max(callerNo, logDate));
    grid.setColumnStretch(3, 1);
    grid.setColumnStretch(5, 1);
    memoRow = 2;
  }
  // The memos start in column 1 and run to the last column in use, which is 5 on two rows and 9 on
  // one.
  const int span = twoRows ? 5 : 9;
  grid.addWidget(ui->lblDetQues, memoRow, 0, Qt::AlignRight | Qt::AlignTop);
  grid.addWidget(ui->teDbMemQues, memoRow, 1, 1, span);
  grid.addWidget(ui->lblDetAnsw, memoRow + 1, 0, Qt::AlignRight | Qt::AlignTop);
  grid.addWidget(ui->teDbMemAnsw, memoRow + 1, 1, 1, span);
}

void TfrmUserIdea::FormShow() {
  // The query reads its range from the date pickers, so they are set first; the live list starts
  // once there is a list to follow.
  SetDefaultDates();
  QueryWebFaq();
  liveList_->Start();
}

void TfrmUserIdea::FormClose(vcl::TCloseAction& action) {
  action = vcl::TCloseAction::Free;
  // Free has the form destroyed after closing, so the global pointer is cleared here and nobody
  // can reach the form through it.
  frmUserIdea = nullptr;
  liveList_->Stop();
}

void TfrmUserIdea::SetDefaultDates() {
  // Today is read once for both ends, so a midnight between two readings cannot skew the range. On
  // 15 June it runs from 15 May to 15 June.
  const vcl::TDateTime today = vcl::Date();
  ui->TeDTPBegin->setDate(vcl::ToQDate(vcl::IncMonth(today, -1)));
  ui->teDTPEnd->setDate(vcl::ToQDate(today));
}

void TfrmUserIdea::QueryWebFaq() {
  feedback::QueryFilter filter;
  filter.phone = TypedText(ui->teEdtCallerNo->text(), protocol::kQueryValueNames[protocol::kPhone]);
  filter.begin = vcl::FromQDate(ui->TeDTPBegin->Date());
  filter.end = vcl::FromQDate(ui->teDTPEnd->Date());
  filter.notReplied = ui->teCbxNotAnsw->isChecked();
  filter.staffNo =
      TypedText(ui->teEdtStaffNo->text(), protocol::kQueryValueNames[protocol::kStaffNo]);
  // The filter carries the position in the box, not a region id, so it depends on the order in
  // which LoadPubCity fills the box; 0 is all regions.
  filter.cityPosition = ui->tecbxCity->currentIndex();
  filter.workerNo = ZEBClient->GetWorkerNO();
  filter.workerNoAgain = ZEBClient->GetWorkerNO();

  vcl::Variant packet;
  ZEBClient->OpenByServerFlag(Str(protocol::kQueryFlag), feedback::QueryParameters(filter), packet,
                              protocol::kFirstRecord, protocol::kLastRecord);
  // A query that throws never gets here, so the rows held before the call stay. The count follows
  // SetData because it is read from the new rows.
  cdsWebFaq.SetData(packet);
  liveList_->Listed();
  ShowRecordCount();
}

void TfrmUserIdea::ShowRecordCount() {
  ui->lblRecc->setText(QString("用户心语共%1条").arg(cdsWebFaq.RecordCount()));
  liveList_->ShowCounts();
}

void TfrmUserIdea::teBtnQueryClick() {
  // Equal dates pass and ask for a single day. Enter in a filter box presses this button, so it
  // meets the same check.
  if (ui->teDTPEnd->Date() < ui->TeDTPBegin->Date()) {
    zeb::InfoDlg("起始日期限不能大于结束日期!");
    return;
  }
  QueryWebFaq();
}

// Only resets the filters: the list keeps its rows until the next query. The box for unanswered
// entries ends up checked, not cleared.
void TfrmUserIdea::TeThemeButton1Click() {
  ui->teEdtCallerNo->clear();
  SetDefaultDates();
  ui->teEdtStaffNo->clear();
  ui->tecbxCity->setCurrentIndex(0);
  ui->teCbxNotAnsw->setChecked(true);
}

void TfrmUserIdea::LoadPubCity() {
  vcl::Variant packet;
  ZEBClient->OpenByServerFlag(Str(protocol::kCityQueryFlag), "", packet, protocol::kFirstRecord,
                              protocol::kLastRecord);
  cdsPubCity.SetData(packet);
  // Items are appended without clearing the box, so this is meant to run once per window; a second
  // run would list the regions twice.
  ui->tecbxCity->addItem("所有地区");
  ui->tecbxCity->setCurrentIndex(0);
  for (cdsPubCity.First(); !cdsPubCity.Eof(); cdsPubCity.Next()) {
    // cdsPubCity keeps the regions refused here, so a reply published to one still shows its name.
    // Only accepted ones count in the position: if the second of three is refused, the third
    // stands at 2.
    if (feedback::IsFilterRegion(Text(cdsPubCity, Name(regions::kCityId)))) {
      ui->tecbxCity->addItem(QString::fromStdString(Text(cdsPubCity, Name(regions::kCityName))));
    }
  }
}

void TfrmUserIdea::cdsWebFaqCalcFields() {
  // Locate moves cdsPubCity to the region found. An id with no match assigns nothing, and the
  // column stays blank.
  if (cdsPubCity.Locate(Name(regions::kCityId), Text(cdsWebFaq, Name(list::kCityId)))) {
    cdsWebFaq.FieldByName(kPubCityField).SetAsString(Text(cdsPubCity, Name(regions::kCityName)));
  }
}

void TfrmUserIdea::teBtnDelClick() {
  if (!zeb::QuesDlg("确定删除当前记录吗?")) {
    return;
  }
  // The server deletes first: if it refuses, the exception leaves the list and its current row as
  // they were.
  ZEBClient->UpdateByServerFlag(Str(protocol::kDeleteFlag),
                                feedback::DeleteParameters(Text(cdsWebFaq, Name(list::kId))));
  if (undoDelete != nullptr) {
    // Must come before Next, while the deleted entry is still the current row and its texts can be
    // read.
    undoDelete->Deleted(Text(cdsWebFaq, Name(list::kId)), Text(cdsWebFaq, Name(list::kCallerNo)),
                        Text(cdsWebFaq, Name(list::kNickname)));
  }
  // Return to the neighbour of the deleted entry: the next one, or the one
  // before it when the deleted entry was the last.
  cdsWebFaq.Next();
  // Next past the last row sets Eof and stays on that row. Of three entries, deleting the second
  // bookmarks the third; deleting the third sets Eof, and Prior steps back to the second.
  if (cdsWebFaq.Eof()) {
    cdsWebFaq.Prior();
    // Prior could not move either, so the deleted entry was the only one and there is no neighbour
    // to return to.
    if (cdsWebFaq.Bof()) {
      QueryWebFaq();
      return;
    }
  }
  vcl::TBookmark bookmark = cdsWebFaq.GetBookmark();
  // Frees the bookmark on every way out, also when the reload throws.
  struct Release {
    vcl::TClientDataSet& dataSet;
    vcl::TBookmark& bookmark;
    ~Release() { dataSet.FreeBookmark(bookmark); }
  } release{cdsWebFaq, bookmark};
  cdsWebFaq.Close();
  // The caption follows the closed list, so a reload that fails leaves no
  // count of rows the list no longer holds.
  ShowRecordCount();
  QueryWebFaq();
  // Works across the reload because DeclareFields made the id the key: the entry is found by id,
  // not by its old position.
  cdsWebFaq.GotoBookmark(bookmark);
}

// click() does nothing on a disabled button, so disabling the button also stops these shortcuts.
void TfrmUserIdea::teDbgWebFaqDblClick() { ui->teBtnAnsw->click(); }
void TfrmUserIdea::teDbgWebFaqKeyEnter() { ui->teBtnAnsw->click(); }
void TfrmUserIdea::FilterKeyEnter() { ui->teBtnQuery->click(); }
void TfrmUserIdea::pmiAnswClick() { ui->teBtnAnsw->click(); }
void TfrmUserIdea::pmiDelClick() { ui->teBtnDel->click(); }

void TfrmUserIdea::LoadUserInfo() {
  const std::string parameters =
      feedback::ProfileParameters(Text(cdsWebFaq, Name(list::kCallerNo)), ZEBClient->GetWorkerNO());
  vcl::Variant result;
  ZEBClient->SPShouLi(Str(protocol::kBossSystem), Str(protocol::kProfileRequestCode), parameters,
                      result);
  // The answer is an array, and only this element is the record set. It may hold a failure notice
  // instead of a profile, which teBtnAnswClick checks.
  cdsUserInfo.SetData(result.At(protocol::kProfilePacketIndex));
}

// Takes one reply from claim to finish. The local guard objects are undone in reverse order, also
// after an exception: the draft first, then the reply window it refers to, and the claim last.
void TfrmUserIdea::teBtnAnswClick() {
  // With no entry to answer nothing goes to the host, not even the profile
  // lookup.
  if (cdsWebFaq.IsEmpty()) {
    throw vcl::EDatabaseError("没有可回复的用户心语");
  }
  // Someone else's claim asks first; No sends nothing more.
  const std::string entryId = Text(cdsWebFaq, Name(list::kId));
  if (!liveList_->BeginReply(entryId)) return;
  // Ends the claim on every exit. It keeps a reference to entryId, which is declared earlier and
  // so outlives it; saved stays false unless SaveAnsw returned.
  struct EndReply {
    LiveList& live;
    const std::string& id;
    bool saved = false;
    ~EndReply() { live.EndReply(id, saved); }
  } endReply{*liveList_, entryId};
  LoadUserInfo();
  // The count is tested first, since an empty answer has no field 0. A failed lookup does not stop
  // the reply: the closed set just has the profile boxes cleared below.
  if (cdsUserInfo.FieldCount() > 0 &&
      feedback::IsProfileFailure(cdsUserInfo.Fields(0).AsString())) {
    cdsUserInfo.Close();
  }

  // Taken before the greeting goes in, so SaveAnsw can hand over the reply as it was listed, not
  // the text being written.
  listedReply_ = Text(cdsWebFaq, Name(list::kAnsw));
  // Only a blank reply, spaces included, gets the region and greeting filled in; an existing one
  // opens as it is.
  if (vcl::Trim(Text(cdsWebFaq, Name(list::kAnsw))).empty()) {
    const vcl::TDataSetState state = cdsWebFaq.State();
    if (state != vcl::TDataSetState::Edit && state != vcl::TDataSetState::Insert) {
      cdsWebFaq.Edit();
    }
    cdsWebFaq.FieldByName(Name(list::kCityId)).SetAsString(Text(cdsWebFaq, Name(list::kCityIds)));
    cdsWebFaq.FieldByName(Name(list::kAnsw))
        .SetAsString(feedback::ReplyGreeting(Text(cdsWebFaq, Name(list::kNickname))));
  }

  frmAnsw = new TfrmAnsw(vcl::Application()->MainForm(), *this);
  useridea::KeyboardHelp::Install(*frmAnsw, *this, useridea::KeyboardHelp::From::Reply);
  // Clears the global pointer together with the window, however the function is left.
  struct Destroy {
    ~Destroy() {
      delete frmAnsw;
      frmAnsw = nullptr;
    }
  } destroy;
  if (!cdsUserInfo.Active()) {
    frmAnsw->ClearProfileBoxes();
  }
  // Tests whether there is a count at all, not its value, so a count of 0 is shown too.
  if (const auto earlier = useridea::SubscriberHistory::Of(*this)->EarlierMessageCount()) {
    frmAnsw->ShowEarlierMessages(*earlier);
  }
  liveList_->ReplyOpened(*frmAnsw);
  ReplyDraft draft(*this, *frmAnsw);
  const vcl::TModalResult result = frmAnsw->ShowModal();
  // Stopped as soon as the window closes, before the row is saved or cancelled. Drop waits until
  // SaveAnsw has returned, so a failed save does not discard the draft.
  draft.Stop();
  if (result == vcl::TModalResult::Ok) {
    SaveAnsw();
    draft.Drop();
    endReply.saved = true;
  } else {
    // Also takes back the region and greeting filled in above, so a cancelled reply leaves the row
    // as listed.
    cdsWebFaq.CancelUpdates();
  }
}

void TfrmUserIdea::SaveAnsw() {
  const std::string parameters = feedback::ReplyParameters(
      Text(cdsWebFaq, Name(list::kAnsw)), Text(cdsWebFaq, Name(list::kCityId)),
      ZEBClient->GetWorkerNO(), Text(cdsWebFaq, Name(list::kId)));
  // Any failure of the update is offered to ResolveRefusedReply. If it settles the matter, this
  // returns normally without the merge and the caller counts the reply as saved; otherwise the
  // same exception goes on to the caller.
  try {
    ZEBClient->UpdateByServerFlag(Str(protocol::kUpdateFlag), parameters);
  } catch (const std::exception&) {
    // Someone replied first: the operator chooses, having seen their reply.
    if (ResolveRefusedReply(*this, listedReply_)) return;
    throw;
  }
  // What the server now holds becomes the loaded state of the row, so a later
  // cancelled reply does not bring the old text back.
  cdsWebFaq.MergeChangeLog();
}

void TfrmUserIdea::pmiUserInfoClick() {
  useridea::SubscriberHistory& history = *useridea::SubscriberHistory::Of(*this);
  // Another subscriber's fields go first.
  if (history.OffersMessages()) ZEBClient->NewCommonInfo();
  // The phone number reaches the host through a common field, as UTF-16, and has to be there
  // before ShowSubscriber runs.
  ZEBClient->SetCommonInfoField(Str(protocol::kAcceptPhoneField),
                                Utf16(Text(cdsWebFaq, Name(list::kCallerNo))));
  history.ShowSubscriber();
}

void TfrmUserIdea::pmiGenAppealClick() {
  // Begins new common fields before the phone number is set; the other way round the number would
  // go with the old ones. The message text travels separately, in the module's parameters.
  ZEBClient->NewCommonInfo();
  ZEBClient->SetCommonInfoField(Str(protocol::kAcceptPhoneField),
                                Utf16(Text(cdsWebFaq, Name(list::kCallerNo))));
  // Covers building the parameters and the module call, whose errors are shown in a message box.
  // Errors from the lines above pass to the Guarded wrapper.
  try {
    const vcl::Variant parameters = feedback::WorkOrderArray(Text(cdsWebFaq, Name(list::kQues)));
    vcl::Variant result;
    ZEBClient->CallDll(Str(protocol::kWorkOrderModule), parameters, result, true);
  } catch (const std::exception& error) {
    vcl::ShowMessage(error.what());
  }
}
