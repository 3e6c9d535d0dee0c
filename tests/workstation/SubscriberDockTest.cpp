// The subscriber beside the message in the workstation, on a store of the
// kind this executable is built for (SQLite, or the suite's PostgreSQL
// server): 用户资料 shows the profile and the number's other messages in the
// 客户信息 dock, a click on one goes to its entry, Ctrl+H shows the replies.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTableWidget>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DateTime.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/Handles.h"
#include "server/store/OpenStore.h"
#include "server/store/SeedData.h"
#include "server/store/Store.h"
#include "server/store/StoreAdministration.h"
#include "workstation/CustomerInfoView.h"
#include "workstation/MainWindow.h"
#include "workstation/ServerSession.h"
#include "workstation/Workstation.h"
#if DOCK_ON_POSTGRES
#include "tests/postgres/PostgresTestServer.h"
#else
#include "tests/support/TempDir.h"
#endif

namespace {

// A TDateTime counts in days, so 1.5 is 36 hours ago.
vcl::TDateTime DaysAgo(double days) { return vcl::TDateTime(vcl::Now().Value() - days); }

// Number 13800000001 left entries 1, 2 and 3 (2 replied by 8002); 4 is
// another number's. The list opens on the unreplied ones: 3, 4, 1.
server::SeedData Fixture(const std::string& login) {
  server::SeedData data;
  data.regions = {{"01", "甲市"}, {"02", "乙市"}};
  // The login ties 8001 to a database role: the PostgreSQL build passes the role it created, the
  // SQLite build an empty one.
  data.operators = {{"8001", "张三", "01", login}, {"8002", "李四", "01", ""}};
  data.subscribers = {{"13800000001", "01"}, {"13800000002", "02"}};
  data.profiles = {{"13800000001", "王五", "金卡", "男", "全球通", "甲县"}};
  // Leaves the reply's fields as they are by default, so an entry counts as unreplied until they
  // are filled in.
  const auto entry = [](std::int64_t id, double daysAgo, const char* number, const char* ques) {
    server::SeedData::Entry e;
    e.id = id;
    e.logdate = DaysAgo(daysAgo);
    e.callerno = number;
    e.nickname = "小鱼";
    e.ques = ques;
    return e;
  };
  // The ages set the order, newest first: entry 3 is one day old, 4 a day and a half, 1 three
  // days.
  data.entries = {entry(1, 3, "13800000001", "第一条"), entry(2, 2, "13800000001", "第二条"),
                  entry(3, 1, "13800000001", "第三条"), entry(4, 1.5, "13800000002", "别人的")};
  // Index 1 is entry 2. It came two days ago and was answered 1.9 days ago, so the reply lies
  // after the message.
  data.entries[1].answ = "已回复二";
  data.entries[1].staffno = "8002";
  data.entries[1].cityid = "01";
  data.entries[1].answdate = DaysAgo(1.9);
  return data;
}

class SubscriberDockTest : public ::testing::Test {
 protected:
  // The store is created and seeded before the workstation is built on it, and the window is
  // opened last. No dialog is expected in these tests, so any that comes up fails the running
  // test.
  void SetUp() override {
#if DOCK_ON_POSTGRES
    const postgres_test::TestDatabase database = postgres_.CreateDatabase();
    // The role has to exist before the seed, which records its name as 8001's login.
    const std::string role = postgres_.CreateRole("op_dock", "dock-secret");
    server::InitializeStore(database.conninfo, {})->Seed(Fixture(role));
    // An empty password file keeps libpq from using an entry of the user's own, so the login rests
    // on the password given here.
    target_ = postgres_.Conninfo(database.name, role, "dock-secret") + " passfile=/dev/null";
#else
    target_ = (folder_.Path() / "dock.sqlite").string();
    server::InitializeStore(target_, {})->Seed(Fixture(""));
#endif
    workstation::Options options;
    options.databasePath = QString::fromStdString(target_);
    host_ = std::make_unique<workstation::Workstation>(options, QStringLiteral(USERIDEA_MODULE));
    host_->Session().SetAnswerer([](workstation::OperatorDialog, const QString& message) {
      ADD_FAILURE() << "unexpected dialog: " << message.toStdString();
      return false;
    });
    host_->Window().resize(1280, 800);
    host_->Window().show();
    const workstation::ShowResult opened = host_->Window().OpenUserIdea();
    ASSERT_TRUE(opened.Ok()) << opened.error.toStdString();
    QApplication::processEvents();
    form_ = vcl::FindControl(opened.window);
    ASSERT_NE(form_, nullptr);
    // The data set is reached through one of the form's own controls, so moving it with Locate
    // moves the row the form's actions work on.
    list_ =
        form_->findChild<vcl::TDBEdit*>(QStringLiteral("teDbEdtCallerNo"))->DataSource()->DataSet();
  }

  std::string CurrentId() const { return list_->FieldByName("id").AsString(); }
  QAction* Action(const char* name) const {
    return form_->findChild<QAction*>(QString::fromLatin1(name));
  }

#if DOCK_ON_POSTGRES
  postgres_test::PostgresTestServer postgres_;
#else
  test_support::TempDir folder_;
#endif
  std::string target_;
  // Declared after the server or folder, and so destroyed before it: the workstation is gone
  // before its store is taken away. The two pointers below belong to the window and are not
  // deleted here.
  std::unique_ptr<workstation::Workstation> host_;
  QWidget* form_ = nullptr;
  vcl::TClientDataSet* list_ = nullptr;
};

TEST_F(SubscriberDockTest, TheDockShowsTheProfileAndOtherMessagesAndAClickGoesToOne) {
  // With entry 1 current, the number's other messages are 3 and 2; entry 4 is another number's and
  // must not show up.
  ASSERT_TRUE(list_->Locate("id", "1"));
  Action("pmiUserInfo")->trigger();
  QApplication::processEvents();
  const auto& fields = host_->Session().CommonInformation().Fields();
  std::vector<QString> names;
  for (const auto& field : fields) names.push_back(field.first);
  // Seven fields about the subscriber, at 0 to 6, then the two other messages at 7 and 8.
  ASSERT_EQ(names.size(), 9u);
  EXPECT_EQ(names[0], QStringLiteral("AcceptPhone"));
  EXPECT_EQ(fields[1].second, QStringLiteral("王五"));
  EXPECT_TRUE(names[7].startsWith(QStringLiteral("留言 ")) &&
              names[7].endsWith(QStringLiteral(" #3")))
      << names[7].toStdString() << ": the newest other message first";
  EXPECT_TRUE(names[8].endsWith(QStringLiteral(" #2"))) << names[8].toStdString();
  EXPECT_TRUE(fields[8].second.startsWith(QStringLiteral("第二条 ｜ 回复（8002，")))
      << fields[8].second.toStdString();
  EXPECT_TRUE(fields[8].second.endsWith(QStringLiteral("）：已回复二")));
  EXPECT_EQ(fields[7].second, QStringLiteral("第三条 ｜ 未回复"));

  auto* view = host_->Window().findChild<workstation::CustomerInfoView*>();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->rowCount(), 9);
  EXPECT_TRUE(view->isVisible()) << "用户资料 brings the dock into sight";
  // The signal is sent directly, without a mouse. Rows follow the order of the fields, so row 7 is
  // the message ending in #3.
  emit view->cellClicked(7, 0);
  EXPECT_EQ(CurrentId(), "3") << "a click on the message goes to its entry";
  emit view->cellClicked(8, 1);
  EXPECT_EQ(CurrentId(), "3") << "entry 2 is replied, not in the list: it stays";
}

TEST_F(SubscriberDockTest, CtrlHShowsEveryReplyTheEntryGotFromTheStoresHistory) {
  host_->OnStore([](server::Store& store) {
    const server::ChangeOutcome first = store.Reply({1, 1, "8001"}, "先回一句", "01");
    ASSERT_EQ(first.kind, server::ChangeOutcome::Kind::Applied);
    // The second reply carries the version the first one returned. Version 1 is out of date by
    // then, and the store would see a change made on an old state.
    ASSERT_EQ(store.Reply({1, first.version, "8001"}, "再补一句", "02").kind,
              server::ChangeOutcome::Kind::Applied);
  });
  ASSERT_TRUE(list_->Locate("id", "1"));
  QAction* history = Action("pmiReplyHistory");
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
  history->trigger();
  // The dialog is looked up after trigger() has returned, so it must open without blocking; a
  // modal loop would hold the test at the line above.
  auto* shown = form_->findChild<QDialog*>(QStringLiteral("dlgReplyHistory"));
  ASSERT_NE(shown, nullptr);
  const auto* table = shown->findChild<QTableWidget*>();
  ASSERT_EQ(table->rowCount(), 2);
  // Rows run from the oldest reply to the newest. Column 1 is the worker, 2 the region and 3 the
  // text; the region is stored as "02" and shown by its name from the fixture.
  EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("8001"));
  EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("先回一句"));
  EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("乙市"));
  EXPECT_EQ(table->item(1, 3)->text(), QStringLiteral("再补一句"));
  shown->close();
}

}  // namespace
