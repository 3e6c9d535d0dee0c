/*
 * Tests the life cycle of two kinds of forms: child windows inside a main window's MDI area, and
 * modal dialogs. Probe classes override the form handlers to count calls and to throw on request,
 * so the tests can see when a handler ran and where its error went. Child forms are created
 * through one factory call and then shown again, closed or destroyed, with the sub window checked
 * along the way. Dialogs run their own event loop, so their answer is scheduled before they are
 * opened.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/data/Errors.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Handles.h"
#include "tests/ui/UiTestSupport.h"

namespace {

// What a probe form does in its handlers, and what it saw.
struct Script {
  // The switches are set before the form is created, since the create and show handlers run inside
  // the factory call. The counters are kept outside the form so that a test can read them once the
  // form is gone.
  bool failCreate = false;
  bool failShow = false;
  vcl::TCloseAction closeAction = vcl::TCloseAction::Free;
  int creates = 0;
  int shows = 0;
  int closes = 0;
  bool destroyed = false;
};

class ProbeForm : public vcl::TMdiChildForm {
 public:
  ProbeForm(QWidget* owner, Script* script) : TMdiChildForm(owner), script_(script) {}
  // This flag tells real destruction apart from merely being hidden.
  ~ProbeForm() override { script_->destroyed = true; }

 protected:
  void FormCreate() override {
    // The call is counted before the throw, so a failing handler still counts as having run.
    ++script_->creates;
    if (script_->failCreate) throw std::runtime_error("区域查询失败");
  }
  void FormShow() override {
    ++script_->shows;
    if (script_->failShow) throw std::runtime_error("首次查询失败");
  }
  void FormClose(vcl::TCloseAction& action) override {
    ++script_->closes;
    // The handler answers through the reference, and the caller acts on the chosen action after it
    // returns.
    action = script_->closeAction;
  }

 private:
  Script* script_;
};

void DeliverDeferredDeletes() {
  // Deletion with deleteLater waits for a control return to the event loop, which these tests do
  // not run. Sending the posted events of this type carries it out at once.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class MdiForms : public ::testing::Test {
 protected:
  MdiForms() : area_(new QMdiArea) {
    // The main window takes ownership of the area, so area_ is a plain pointer that must not be
    // used after the window is gone.
    host_->setCentralWidget(area_);
    host_->resize(800, 600);
    host_->show();
    recorder_.App().SetMainForm(host_.get());
  }

  ProbeForm* Create() { return vcl::CreateMdiChild<ProbeForm>(host_.get(), &script_); }

  uitest::RecordingApplication recorder_;
  std::unique_ptr<QMainWindow> host_ = std::make_unique<QMainWindow>();
  QMdiArea* area_;
  Script script_;
};

// One factory call must do everything: add the sub window, maximize and activate it, and run each
// of the two handlers once.
TEST_F(MdiForms, NewFormIsTheActiveMaximizedChildAndRanCreateThenShow) {
  ProbeForm* form = Create();
  ASSERT_EQ(area_->subWindowList().size(), 1);
  EXPECT_EQ(area_->subWindowList().front(), form->SubWindow());
  EXPECT_EQ(area_->activeSubWindow(), form->SubWindow());
  EXPECT_TRUE(form->SubWindow()->isMaximized());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(script_.creates, 1);
  EXPECT_EQ(script_.shows, 1);
  EXPECT_TRUE(recorder_.Errors().empty());
}

TEST_F(MdiForms, HandleFindsTheForm) {
  ProbeForm* form = Create();
  EXPECT_NE(form->Handle(), 0u);
  EXPECT_EQ(vcl::FindControl(form->Handle()), form);
}

// An error in FormCreate goes to the error display and is not passed on. The caller still gets a
// visible form whose FormShow has run.
TEST_F(MdiForms, CreateErrorIsShownAndCreationGoesOn) {
  script_.failCreate = true;
  ProbeForm* form = Create();
  EXPECT_EQ(recorder_.Errors(), std::vector<std::string>{"区域查询失败"});
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(script_.shows, 1);
}

// Unlike a create error, an error in FormShow ends the creation: the form and its sub window are
// removed and the exception reaches the caller.
TEST_F(MdiForms, ShowErrorDestroysTheFormAndReachesTheCaller) {
  script_.failShow = true;
  EXPECT_THROW(
      {
        try {
          // The inner catch checks the message and throws again, so that the outer macro can still
          // check the type.
          Create();
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "首次查询失败");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_TRUE(script_.destroyed);
  EXPECT_TRUE(area_->subWindowList().isEmpty());
  EXPECT_TRUE(recorder_.Errors().empty()) << "the caller decides what to show";
}

TEST_F(MdiForms, ShowAgainBringsTheFormForwardWithoutRunningFormShow) {
  // With Hide, closing leaves the form alive, so it can be shown a second time below.
  script_.closeAction = vcl::TCloseAction::Hide;
  ProbeForm* form = Create();
  auto* other = vcl::CreateMdiChild<ProbeForm>(host_.get(), &script_);
  ASSERT_EQ(area_->activeSubWindow(), other->SubWindow());
  // Both forms share one script, so the count of 2 is one FormShow for each. It must still be 2 at
  // the end, after two further calls to Show.
  EXPECT_EQ(script_.shows, 2);

  form->Show();
  EXPECT_EQ(area_->activeSubWindow(), form->SubWindow());
  // Closing the frame hides it, so the next Show has to bring back both the frame and the form
  // inside it.
  form->SubWindow()->close();
  ASSERT_FALSE(form->SubWindow()->isVisible());
  form->Show();
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->SubWindow()->isVisible());
  EXPECT_EQ(script_.shows, 2);
}

TEST_F(MdiForms, DestroyingTheFormTakesItsSubWindowAlong) {
  ProbeForm* form = Create();
  // No deferred deletes are delivered here, so the sub window must leave the area's list as soon
  // as the form is deleted.
  delete form;
  EXPECT_TRUE(script_.destroyed);
  EXPECT_TRUE(area_->subWindowList().isEmpty());
}

TEST_F(MdiForms, MainWindowGoingDestroysItsForms) {
  Create();
  host_.reset();
  EXPECT_TRUE(script_.destroyed);
}

// Closing from the frame's close box and closing the form itself end alike.
struct CloseCase {
  const char* name;
  vcl::TCloseAction action;
  bool closeFrame;
};

class MdiFormClose : public MdiForms, public ::testing::WithParamInterface<CloseCase> {
 protected:
  void Close(ProbeForm* form) {
    // The two ways of closing start at different widgets, the frame or the form, and both must
    // lead to the same outcome. Pending deletes are delivered afterwards so that a freed form is
    // really gone when it is checked.
    if (GetParam().closeFrame)
      form->SubWindow()->close();
    else
      form->close();
    DeliverDeferredDeletes();
  }
};

TEST_P(MdiFormClose, CloseActionDecidesWhatBecomesOfTheForm) {
  script_.closeAction = GetParam().action;
  // QPointer turns null when its object is destroyed, so form and frame can be tested after
  // closing without touching freed memory.
  QPointer<ProbeForm> form = Create();
  QPointer<QMdiSubWindow> frame = form->SubWindow();
  Close(form);
  // Closing one of the two widgets also involves the other, yet the handler must be asked only
  // once.
  EXPECT_EQ(script_.closes, 1);
  switch (GetParam().action) {
    case vcl::TCloseAction::Free:
      EXPECT_TRUE(script_.destroyed);
      EXPECT_TRUE(form.isNull());
      EXPECT_TRUE(frame.isNull());
      EXPECT_TRUE(area_->subWindowList().isEmpty());
      break;
    case vcl::TCloseAction::Hide:
      ASSERT_FALSE(form.isNull());
      // Hide takes both widgets off the screen but keeps them, while None leaves both visible as
      // if nothing had happened.
      EXPECT_FALSE(frame->isVisible());
      EXPECT_FALSE(form->isVisible());
      break;
    case vcl::TCloseAction::None:
      ASSERT_FALSE(form.isNull());
      EXPECT_TRUE(frame->isVisible());
      EXPECT_TRUE(form->isVisible());
      break;
    case vcl::TCloseAction::Minimize:
      ASSERT_FALSE(form.isNull());
      EXPECT_TRUE(frame->isMinimized());
      break;
  }
  if (GetParam().action != vcl::TCloseAction::Free) {
    EXPECT_FALSE(script_.destroyed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, MdiFormClose,
    ::testing::Values(CloseCase{"FreeFromFrame", vcl::TCloseAction::Free, true},
                      CloseCase{"FreeFromForm", vcl::TCloseAction::Free, false},
                      CloseCase{"HideFromFrame", vcl::TCloseAction::Hide, true},
                      CloseCase{"HideFromForm", vcl::TCloseAction::Hide, false},
                      CloseCase{"NoneFromFrame", vcl::TCloseAction::None, true},
                      CloseCase{"NoneFromForm", vcl::TCloseAction::None, false},
                      CloseCase{"MinimizeFromFrame", vcl::TCloseAction::Minimize, true}),
    uitest::CaseName());

struct OwnerCase {
  const char* name;
  std::function<std::unique_ptr<QWidget>()> make;
};

class MdiFormOwner : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(MdiFormOwner, OwnerThatCannotHoldChildWindowsIsRefused) {
  uitest::RecordingApplication recorder;
  Script script;
  const std::unique_ptr<QWidget> owner = GetParam().make();
  // The owner has to be a main window whose central widget is an MDI area. The refusal comes
  // before FormCreate runs, so the create count stays 0.
  EXPECT_THROW(vcl::CreateMdiChild<ProbeForm>(owner.get(), &script), vcl::EInvalidOperation);
  EXPECT_EQ(script.creates, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, MdiFormOwner,
    ::testing::Values(OwnerCase{"None", [] { return std::unique_ptr<QWidget>(); }},
                      OwnerCase{"PlainWidget", [] { return std::make_unique<QWidget>(); }},
                      OwnerCase{"MainWindowWithoutCentralWidget",
                                [] { return std::make_unique<QMainWindow>(); }},
                      OwnerCase{"MainWindowWithOtherCentralWidget",
                                [] {
                                  auto window = std::make_unique<QMainWindow>();
                                  window->setCentralWidget(new QLabel);
                                  return std::unique_ptr<QWidget>(std::move(window));
                                }},
                      OwnerCase{"MdiAreaItself", [] { return std::make_unique<QMdiArea>(); }}),
    uitest::CaseName());

class ProbeDialog : public vcl::TModalForm {
 public:
  using TModalForm::TModalForm;
  int shows = 0;
  bool failShow = false;

 protected:
  void FormShow() override {
    ++shows;
    if (failShow) throw std::runtime_error("回复框不可用");
  }
};

// Runs `answer` on the dialog once it is the active modal window.
void WhenModal(const std::function<void(ProbeDialog&)>& answer) {
  // ShowModal blocks, so this has to be called before it. The zero timer fires once the dialog's
  // event loop runs. The function is captured by copy because the caller's temporary is gone by
  // then.
  QTimer::singleShot(0, [answer] {
    auto* dialog = dynamic_cast<ProbeDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr) << "no modal dialog open";
    answer(*dialog);
  });
}

struct ModalCase {
  const char* name;
  std::function<void(ProbeDialog&)> answer;
  vcl::TModalResult result;
};

class ModalDialogs : public ::testing::Test {
 protected:
  uitest::RecordingApplication recorder_;
  QWidget owner_;
};

class ModalForm : public ModalDialogs, public ::testing::WithParamInterface<ModalCase> {};

TEST_P(ModalForm, ShowModalReturnsHowTheDialogClosed) {
  ProbeDialog dialog(&owner_);
  EXPECT_EQ(dialog.parentWidget(), &owner_);
  WhenModal(GetParam().answer);
  // The returned result and the stored one must agree, and the stored one stays readable after the
  // dialog has closed.
  EXPECT_EQ(dialog.ShowModal(), GetParam().result);
  EXPECT_EQ(dialog.ModalResult(), GetParam().result);
  EXPECT_EQ(dialog.shows, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ModalForm,
    ::testing::Values(
        ModalCase{"Ok", [](ProbeDialog& d) { d.SetModalResult(vcl::TModalResult::Ok); },
                  vcl::TModalResult::Ok},
        ModalCase{"Cancel", [](ProbeDialog& d) { d.SetModalResult(vcl::TModalResult::Cancel); },
                  vcl::TModalResult::Cancel},
        ModalCase{"CloseBox", [](ProbeDialog& d) { d.close(); }, vcl::TModalResult::Cancel},
        ModalCase{"Reject", [](ProbeDialog& d) { d.reject(); }, vcl::TModalResult::Cancel}),
    uitest::CaseName());

TEST_F(ModalDialogs, FormShowRunsEachTimeAndItsErrorIsShown) {
  ProbeDialog dialog(&owner_);
  dialog.failShow = true;
  // The same dialog object is opened twice, with a new answer scheduled each round because the
  // timer fires once. FormShow fails both times, yet the dialog opens and returns Ok, and its
  // error is displayed once per round.
  for (int round = 1; round <= 2; ++round) {
    WhenModal([](ProbeDialog& d) { d.SetModalResult(vcl::TModalResult::Ok); });
    EXPECT_EQ(dialog.ShowModal(), vcl::TModalResult::Ok);
    EXPECT_EQ(dialog.shows, round);
  }
  EXPECT_EQ(recorder_.Errors(), (std::vector<std::string>{"回复框不可用", "回复框不可用"}));
}

TEST_F(ModalDialogs, ResultNoneLeavesTheDialogOpen) {
  ProbeDialog dialog(&owner_);
  WhenModal([](ProbeDialog& d) {
    // Setting None must not close the dialog. The Ok that follows in the same answer is what ends
    // ShowModal.
    d.SetModalResult(vcl::TModalResult::None);
    EXPECT_TRUE(d.isVisible());
    d.SetModalResult(vcl::TModalResult::Ok);
  });
  EXPECT_EQ(dialog.ShowModal(), vcl::TModalResult::Ok);
}

}  // namespace
