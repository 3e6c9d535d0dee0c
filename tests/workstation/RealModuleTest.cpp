// The loader against the module as built: UserIdea.so beside this test.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "feedback/Reply.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Errors.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/Handles.h"
#include "protocol/ListShape.h"
#include "protocol/RequestProtocol.h"
#include "tests/workstation/ModuleHost.h"
#include "workstation/MainWindow.h"
#include "workstation/ModuleLoader.h"
#include "workstation/ServerSession.h"

namespace workstation_testing {
namespace {

using namespace protocol::feedback_list;
using protocol::Name;

class RealModuleTest : public ::testing::Test {
 protected:
  ModuleHost module;
  QMdiArea* MdiArea() { return module.host.Window().MdiArea(); }
};

TEST(RealModuleLocationTest, DefaultPathIsTheModuleBuiltBesideTheExecutable) {
  EXPECT_EQ(QFileInfo(workstation::ModuleLoader::DefaultModulePath()).canonicalFilePath(),
            QFileInfo(QStringLiteral(USERIDEA_MODULE)).canonicalFilePath());
}

TEST_F(RealModuleTest, OpensTheFeedbackWindowInsideTheMainWindow) {
  QWidget* form = module.OpenFeedbackWindow();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("用户心语"));
  ASSERT_EQ(MdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(MdiArea()->subWindowList().first()->widget(), form);
  EXPECT_TRUE(module.errors.empty()) << module.errors.front();
}

TEST_F(RealModuleTest, OpeningAgainBringsTheSameWindowForward) {
  const workstation::ShowResult first = module.host.Window().OpenUserIdea();
  const workstation::ShowResult second = module.host.Window().OpenUserIdea();
  ASSERT_TRUE(first.Ok()) << first.error.toStdString();
  EXPECT_EQ(second.window, first.window);
  EXPECT_EQ(MdiArea()->subWindowList().size(), 1);
}

TEST_F(RealModuleTest, AfterTheOperatorClosesItANewWindowOpens) {
  QWidget* form = module.OpenFeedbackWindow();
  ASSERT_NE(form, nullptr);
  MdiArea()->subWindowList().first()->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(MdiArea()->subWindowList().isEmpty());

  QWidget* reopened = module.OpenFeedbackWindow();
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(MdiArea()->subWindowList().size(), 1);
  EXPECT_TRUE(module.errors.empty()) << module.errors.front();
}

TEST_F(RealModuleTest, ClosingTheWindowEndsTheSessionsList) {
  QWidget* form = module.OpenFeedbackWindow();
  ASSERT_NE(form, nullptr);
  auto* id = form->findChild<vcl::TDBEdit*>(QStringLiteral("teDbEdtCallerNo"));
  ASSERT_NE(id, nullptr);
  vcl::TClientDataSet* list = id->DataSource()->DataSet();
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->RecordCount(), 0) << "the default query listed nothing";
  const std::string listedId = list->FieldByName(Name(kId)).AsString();

  MdiArea()->subWindowList().first()->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(MdiArea()->subWindowList().isEmpty());
  // The entry was listed, but no window shows it now: a delete asks for a query first.
  try {
    module.host.Session().UpdateByServerFlag(std::string(protocol::kDeleteFlag),
                                             feedback::DeleteParameters(listedId));
    ADD_FAILURE() << "an entry of a closed window's list was deleted";
  } catch (const vcl::Exception& error) {
    EXPECT_NE(std::string(error.what()).find("不在当前查询结果中"), std::string::npos)
        << error.what();
  }
  EXPECT_TRUE(module.errors.empty()) << module.errors.front();
}

TEST_F(RealModuleTest, TheToolbarActionOpensIt) {
  module.host.Window().UserIdeaAction()->trigger();
  ASSERT_EQ(MdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(MdiArea()->subWindowList().first()->widget()->windowTitle(),
            QStringLiteral("用户心语"));
  EXPECT_TRUE(module.errors.empty()) << module.errors.front();
}

}  // namespace
}  // namespace workstation_testing
