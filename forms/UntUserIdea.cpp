#include "forms/UntUserIdea.h"

#include <QLineEdit>
#include <QPushButton>

#include "feedback/QueryParameters.h"
#include "feedback/RegionFilter.h"
#include "feedback/Reply.h"
#include "feedback/WorkOrder.h"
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

}  // namespace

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
  connect(ui->pmiAnsw, &QAction::triggered, this, Guarded(this, &TfrmUserIdea::pmiAnswClick));
  connect(ui->pmiDel, &QAction::triggered, this, Guarded(this, &TfrmUserIdea::pmiDelClick));
  connect(ui->pmiUserInfo, &QAction::triggered, this,
          Guarded(this, &TfrmUserIdea::pmiUserInfoClick));
  connect(ui->pmiGenAppeal, &QAction::triggered, this,
          Guarded(this, &TfrmUserIdea::pmiGenAppealClick));
  connect(ui->teDbgWebFaq, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    pmWebFaq->popup(ui->teDbgWebFaq->viewport()->mapToGlobal(at));
  });
  cdsWebFaq.OnCalcFields = [this](vcl::TClientDataSet&) { cdsWebFaqCalcFields(); };
  undoDelete = UndoDeleteBar::MakeFor(*this);
  new useridea::ListFind(*this);           // find and sort, owned by the form
  new useridea::SubscriberHistory(*this);  // where the host offers it
  liveList_ = new LiveList(*this);
}

TfrmUserIdea::~TfrmUserIdea() {
  // These tell the host through the client, a child made before them, and
  // the form as it still is: they go before the form's members do.
  delete liveList_;
  delete useridea::SubscriberHistory::Of(*this);
  // The data sources watch the record sets, which as members go before the
  // form's children: let the sources go first.
  delete dsWebFeq;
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
QAction* TfrmUserIdea::GenAppealAction() const { return ui->pmiGenAppeal; }

void TfrmUserIdea::DeclareFields() {
  using namespace protocol::feedback_list;
  // The list's columns in the packet's order, with the calculated region name
  // before the replying worker.
  for (std::size_t column = 0; column < kColumnCount; ++column) {
    if (column == kStaffNo) cdsWebFaq.AddField(PubCityField());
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
  ui->formLayout->setStretchFactor(ui->tePanelGrd, 1);
  LoadPubCity();
}

void TfrmUserIdea::FormShow() {
  SetDefaultDates();
  QueryWebFaq();
  liveList_->Start();
}

void TfrmUserIdea::FormClose(vcl::TCloseAction& action) {
  action = vcl::TCloseAction::Free;
  frmUserIdea = nullptr;
  liveList_->Stop();
}

void TfrmUserIdea::SetDefaultDates() {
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
  filter.cityPosition = ui->tecbxCity->currentIndex();
  filter.workerNo = ZEBClient->GetWorkerNO();
  filter.workerNoAgain = ZEBClient->GetWorkerNO();

  vcl::Variant packet;
  ZEBClient->OpenByServerFlag(Str(protocol::kQueryFlag), feedback::QueryParameters(filter), packet,
                              protocol::kFirstRecord, protocol::kLastRecord);
  cdsWebFaq.SetData(packet);
  liveList_->Listed();
  ShowRecordCount();
}

void TfrmUserIdea::ShowRecordCount() {
  ui->lblRecc->setText(QString("用户心语共%1条").arg(cdsWebFaq.RecordCount()));
  liveList_->ShowCounts();
}

void TfrmUserIdea::teBtnQueryClick() {
  if (ui->teDTPEnd->Date() < ui->TeDTPBegin->Date()) {
    zeb::InfoDlg("起始日期限不能大于结束日期!");
    return;
  }
  QueryWebFaq();
}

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
  ui->tecbxCity->addItem("所有地区");
  ui->tecbxCity->setCurrentIndex(0);
  for (cdsPubCity.First(); !cdsPubCity.Eof(); cdsPubCity.Next()) {
    if (feedback::IsFilterRegion(Text(cdsPubCity, Name(regions::kCityId)))) {
      ui->tecbxCity->addItem(QString::fromStdString(Text(cdsPubCity, Name(regions::kCityName))));
    }
  }
}

void TfrmUserIdea::cdsWebFaqCalcFields() {
  if (cdsPubCity.Locate(Name(regions::kCityId), Text(cdsWebFaq, Name(list::kCityId)))) {
    cdsWebFaq.FieldByName(kPubCityField).SetAsString(Text(cdsPubCity, Name(regions::kCityName)));
  }
}

void TfrmUserIdea::teBtnDelClick() {
  if (!zeb::QuesDlg("确定删除当前记录吗?")) {
    return;
  }
  ZEBClient->UpdateByServerFlag(Str(protocol::kDeleteFlag),
                                feedback::DeleteParameters(Text(cdsWebFaq, Name(list::kId))));
  if (undoDelete != nullptr) {
    undoDelete->Deleted(Text(cdsWebFaq, Name(list::kId)), Text(cdsWebFaq, Name(list::kCallerNo)));
  }
  // Return to the neighbour of the deleted entry: the next one, or the one
  // before it when the deleted entry was the last.
  cdsWebFaq.Next();
  if (cdsWebFaq.Eof()) {
    cdsWebFaq.Prior();
    if (cdsWebFaq.Bof()) {
      QueryWebFaq();
      return;
    }
  }
  vcl::TBookmark bookmark = cdsWebFaq.GetBookmark();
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
  cdsWebFaq.GotoBookmark(bookmark);
}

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
  cdsUserInfo.SetData(result.At(protocol::kProfilePacketIndex));
}

void TfrmUserIdea::teBtnAnswClick() {
  // With no entry to answer nothing goes to the host, not even the profile
  // lookup.
  if (cdsWebFaq.IsEmpty()) {
    throw vcl::EDatabaseError("没有可回复的用户心语");
  }
  // Someone else's claim asks first; No sends nothing more.
  const std::string entryId = Text(cdsWebFaq, Name(list::kId));
  if (!liveList_->BeginReply(entryId)) return;
  struct EndReply {
    LiveList& live;
    const std::string& id;
    bool saved = false;
    ~EndReply() { live.EndReply(id, saved); }
  } endReply{*liveList_, entryId};
  LoadUserInfo();
  if (cdsUserInfo.FieldCount() > 0 &&
      feedback::IsProfileFailure(cdsUserInfo.Fields(0).AsString())) {
    cdsUserInfo.Close();
  }

  listedReply_ = Text(cdsWebFaq, Name(list::kAnsw));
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
  struct Destroy {
    ~Destroy() {
      delete frmAnsw;
      frmAnsw = nullptr;
    }
  } destroy;
  if (!cdsUserInfo.Active()) {
    frmAnsw->ClearProfileBoxes();
  }
  if (const auto earlier = useridea::SubscriberHistory::Of(*this)->EarlierMessageCount()) {
    frmAnsw->ShowEarlierMessages(*earlier);
  }
  liveList_->ReplyOpened(*frmAnsw);
  ReplyDraft draft(*this, *frmAnsw);
  const vcl::TModalResult result = frmAnsw->ShowModal();
  draft.Stop();
  if (result == vcl::TModalResult::Ok) {
    SaveAnsw();
    draft.Drop();
    endReply.saved = true;
  } else {
    cdsWebFaq.CancelUpdates();
  }
}

void TfrmUserIdea::SaveAnsw() {
  const std::string parameters = feedback::ReplyParameters(
      Text(cdsWebFaq, Name(list::kAnsw)), Text(cdsWebFaq, Name(list::kCityId)),
      ZEBClient->GetWorkerNO(), Text(cdsWebFaq, Name(list::kId)));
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
  ZEBClient->SetCommonInfoField(Str(protocol::kAcceptPhoneField),
                                Utf16(Text(cdsWebFaq, Name(list::kCallerNo))));
  history.ShowSubscriber();
}

void TfrmUserIdea::pmiGenAppealClick() {
  ZEBClient->NewCommonInfo();
  ZEBClient->SetCommonInfoField(Str(protocol::kAcceptPhoneField),
                                Utf16(Text(cdsWebFaq, Name(list::kCallerNo))));
  try {
    const vcl::Variant parameters = feedback::WorkOrderArray(Text(cdsWebFaq, Name(list::kQues)));
    vcl::Variant result;
    ZEBClient->CallDll(Str(protocol::kWorkOrderModule), parameters, result, true);
  } catch (const std::exception& error) {
    vcl::ShowMessage(error.what());
  }
}
