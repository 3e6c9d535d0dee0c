#pragma once

#include <QMenu>
#include <memory>

#include "host/ZEBClient.h"
#include "host/ZEBTheme.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Forms.h"

namespace Ui {
class TfrmUserIdea;
}
namespace vcl {
class TDBGrid;
class TDBMemo;
}  // namespace vcl
class QAction;
class QBoxLayout;
class QLabel;
class QPushButton;
class UndoDeleteBar;
class LiveList;

// The feedback window: filters, the feedback list with its detail panel, and
// the actions on the current entry (reply, delete, hand-offs to the host).
class TfrmUserIdea : public vcl::TMdiChildForm {
  Q_OBJECT
 public:
  explicit TfrmUserIdea(QWidget* owner);
  ~TfrmUserIdea() override;

  // The parts of the window its helpers in forms/ (find, live list,
  // subscriber history, undo bar) build on; the rest stays the window's own.
  vcl::TDBGrid* FeedbackGrid() const;
  vcl::TDBMemo* QuestionMemo() const;
  vcl::TDBMemo* ReplyMemo() const;
  QLabel* RecordCountLabel() const;
  QBoxLayout* GridPanelLayout() const;  // holds the caption and the grid
  QBoxLayout* FormLayout() const;       // the window's top-level layout
  QPushButton* QueryButton() const;
  QPushButton* DeleteButton() const;
  QAction* GenAppealAction() const;

 private:
  std::unique_ptr<Ui::TfrmUserIdea> ui;  // kept in its place: members are made in declaration order

 public:
  QMenu* pmWebFaq;
  zeb::TZEBClient* ZEBClient;
  zeb::TZEBTheme* ZEBTheme;
  vcl::TClientDataSet cdsWebFaq{"cdsWebFaq"};
  vcl::TClientDataSet cdsPubCity{"cdsPubCity"};
  vcl::TClientDataSet cdsUserInfo{"cdsUserInfo"};
  vcl::TDataSource* dsWebFeq;
  vcl::TDataSource* dsPubCity;
  vcl::TDataSource* dsUserInfo;
  UndoDeleteBar* undoDelete = nullptr;  // when the host offers undoing a delete

 protected:
  void FormCreate() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void FormShow() override;
  void FormClose(vcl::TCloseAction& action) override;

 private:
  void DeclareFields();
  void BindControls();

  void teBtnQueryClick();
  void TeThemeButton1Click();
  void teBtnAnswClick();
  void teBtnDelClick();
  void teDbgWebFaqDblClick();
  void teDbgWebFaqKeyEnter();
  void FilterKeyEnter();
  void pmiAnswClick();
  void pmiDelClick();
  void pmiUserInfoClick();
  void pmiGenAppealClick();
  void cdsWebFaqCalcFields();

  void QueryWebFaq();
  void ShowRecordCount();
  void LoadPubCity();
  void LoadUserInfo();
  void SaveAnsw();
  void SetDefaultDates();
  // The detail panel's boxes on one row, or, when the window is too narrow
  // for their texts, on two, so no number, name or date is cut.
  void FitDetailRow();

  std::string listedReply_;  // the reply the entry being answered was listed with
  LiveList* liveList_;       // what a host that offers a live desk gets
  int detailRows_ = 0;       // the rows the detail panel's boxes are on; 0 before the first fit
};
