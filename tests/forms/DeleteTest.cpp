// Deleting an entry and returning near it, and undoing it by key.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "protocol/DeskRequests.h"
#include "protocol/Offers.h"
#include "tests/forms/FeedbackWindowFixture.h"

namespace {

using testing_host::Child;

class DeleteTest : public FeedbackWindowTest {
 protected:
  // The answer has to be queued before the click, because the question is asked while the click is
  // handled.
  void Delete(bool confirm) {
    host.session.questionAnswers = {confirm};
    Child<QPushButton>(*window, "teBtnDel")->click();
  }
};

TEST_F(DeleteTest, ReturnsToTheNeighbourOfTheDeletedEntry) {
  // Ids run from 101 upwards. With 5 rows, deleting row 3 removes 103 and lands on 104. Deleting
  // row 5 removes 105, which has no successor, so it lands on 104 before it. With a single row
  // nothing is left and the current id is empty.
  const struct {
    const char* what;
    int rows;
    int deleteAt;         // 1-based row
    const char* deleted;  // id sent
    const char* landsOn;  // id current afterwards
  } cases[] = {
      {"middle row: the one after it", 5, 3, "103", "104"},
      {"first row: the one after it", 5, 1, "101", "102"},
      {"second-to-last row: the last", 5, 4, "104", "105"},
      {"last of several: the one before it", 5, 5, "105", "104"},
      {"only row: reloaded list", 1, 1, "101", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigned before the list is loaded. The first case loads it by opening the window, later
    // ones by querying again in the same window.
    entries = testing_host::SampleEntries(c.rows);
    if (window == nullptr) {
      Open();
    } else {
      Child<QPushButton>(*window, "teBtnQuery")->click();
    }
    window->cdsWebFaq.SetRecNo(c.deleteAt);
    // Cleared after loading and choosing the row, so that requests[0] is the delete and the one
    // query counted below is the reload.
    host.session.ClearLog();
    Delete(true);
    ASSERT_GE(host.session.requests.size(), 2u);
    EXPECT_EQ(host.session.requests[0],
              (testing_host::Request{"UpdateByServerFlag", "USER_IDEA_DELETE", c.deleted}));
    EXPECT_EQ(ParametersOf("USER_IDEA_QUERY").size(), 1u);
    EXPECT_EQ(CurrentId(), c.landsOn);
    // One row fewer than before shows that the caption follows the reloaded list.
    EXPECT_EQ(Child<QLabel>(*window, "lblRecc")->text(), QString("用户心语共%1条").arg(c.rows - 1));
    EXPECT_TRUE(host.errors.empty());
  }
}

TEST_F(DeleteTest, NeighbourGoneAfterReloadLeavesTheFirstRowWithoutError) {
  entries = testing_host::SampleEntries(4);
  Open();
  window->cdsWebFaq.SetRecNo(2);
  // Someone else removed the neighbour meanwhile.
  host.session.onUpdate = [this](const std::string&, const std::string&) {
    // Removes indexes 1 and 2, the end being exclusive: 102, which is being deleted, and 103, its
    // neighbour. The reload then brings 101 and 104, so the id to return to is not found and row 1
    // stays current.
    entries.erase(entries.begin() + 1, entries.begin() + 3);
  };
  Delete(true);
  EXPECT_EQ(window->cdsWebFaq.RecNo(), 1);
  EXPECT_EQ(CurrentId(), "101");
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(DeleteTest, AnsweringNoSendsNothing) {
  Open();
  // A row other than the first, so that an unwanted reload would show as a jump to row 1.
  window->cdsWebFaq.SetRecNo(2);
  host.session.ClearLog();
  Delete(false);
  EXPECT_TRUE(host.session.requests.empty());
  EXPECT_EQ(window->cdsWebFaq.RecNo(), 2);
}

TEST_F(DeleteTest, EmptyListStillAsksAndSendsAnEmptyIdentifier) {
  // Emptied before opening, so there is no current row to take an id from. The question is still
  // asked, an empty id is sent and the reload follows.
  entries.clear();
  Open();
  host.session.ClearLog();
  Delete(true);
  EXPECT_EQ(host.session.questions, std::vector<std::string>{"确定删除当前记录吗?"});
  ASSERT_EQ(host.session.requests.size(), 2u);
  EXPECT_EQ(host.session.requests[0],
            (testing_host::Request{"UpdateByServerFlag", "USER_IDEA_DELETE", ""}));
  EXPECT_EQ(host.session.requests[1].flag, "USER_IDEA_QUERY");
}

TEST_F(DeleteTest, FailingDeleteChangesNothing) {
  Open();
  window->cdsWebFaq.SetRecNo(2);
  host.session.Fail("USER_IDEA_DELETE", "删除失败");
  host.session.ClearLog();
  Delete(true);
  EXPECT_EQ(host.errors, std::vector<std::string>{"删除失败"});
  // The failed delete itself is the one request logged. No reload follows it, which is why row and
  // count stay the same.
  EXPECT_EQ(host.session.requests.size(), 1u);
  EXPECT_EQ(window->cdsWebFaq.RecNo(), 2);
  EXPECT_EQ(window->cdsWebFaq.RecordCount(), 3);
}

TEST_F(DeleteTest, FailingReloadLeavesTheListClosedAndThePanelsEmpty) {
  Open();
  window->cdsWebFaq.SetRecNo(2);
  // The query fails only from here on, after Open has loaded the list. The delete succeeds, and
  // the rows from before it must not stay on screen.
  host.session.Fail("USER_IDEA_QUERY", "查询失败");
  Delete(true);
  EXPECT_EQ(host.errors, std::vector<std::string>{"查询失败"});
  EXPECT_FALSE(window->cdsWebFaq.Active());
  EXPECT_EQ(Child<vcl::TDBGrid>(*window, "teDbgWebFaq")->model()->rowCount(), 0);
  EXPECT_EQ(Shown(Child<vcl::TDBEdit>(*window, "teDbEdtCallerNo")), "");
  EXPECT_EQ(Shown(Child<vcl::TDBMemo>(*window, "teDbMemQues")), "");
}

// Undoing one's own delete by key, where the host offers it: Alt+U from
// anywhere in the window, Ctrl+Z where it is no text box's own undo, Tab to
// the status line's 撤销 and Enter; the status line then says what is back.
class UndoKeysTest : public DeleteTest {
 protected:
  // Plays the server for one entry. The nickname is set before the copy is taken, so the restored
  // entry carries it too. An undo puts 101 back at the front, which returns the list to its
  // starting state and lets the cases repeat.
  UndoKeysTest() {
    host.session.offers = protocol::kOfferUndoDelete;
    entries[0].nickname = "会飞的";
    deleted = entries[0];
    host.session.onUpdate = [this](const std::string& flag, const std::string& id) {
      if (flag == "USER_IDEA_DELETE") std::erase_if(entries, [](auto& e) { return e.id == 101; });
      if (flag == protocol::kUndoDeleteFlag && id == "101")
        entries.insert(entries.begin(), deleted);
    };
  }
  // Focus and shortcuts need an active window, so this has to run before keys are sent. The ASSERT
  // leaves this helper, not the test that called it.
  void OpenActive() {
    Open();
    host.mainWindow->show();
    QApplication::setActiveWindow(host.mainWindow.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.mainWindow.get()));
  }
  // Alt+D with the focus in `at` deletes the first entry, as the operator
  // does with the question answered Yes.
  void DeleteFirstFrom(QWidget* at) {
    // Row 1 is required, because the handler set in the constructor removes and restores 101
    // alone.
    window->cdsWebFaq.SetRecNo(1);
    at->setFocus();
    host.session.questionAnswers = {true};
    QTest::keyClick(at, Qt::Key_D, Qt::AltModifier);
    // The wait ends as soon as a delete is in the log, so the log must be cleared before deleting
    // again, or an earlier delete would satisfy it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ParametersOf("USER_IDEA_DELETE").empty(); }));
    // The undo key is sent to the same widget next, so the delete must not have moved the focus.
    ASSERT_EQ(QApplication::focusWidget(), at);
  }
  std::vector<std::string> Undos() const {
    return ParametersOf(std::string(protocol::kUndoDeleteFlag));
  }
  QLabel* Undone() const { return Child<QLabel>(*window, "lblUndoneDelete"); }
  testing_host::Entry deleted;
};

TEST_F(UndoKeysTest, AltUAnywhereAndCtrlZOutsideATextBoxUndoTheDelete) {
  const struct {
    const char* at;
    Qt::KeyboardModifier modifier;
    Qt::Key key;
    bool undoes;
  } cases[] = {
      {"teEdtCallerNo", Qt::AltModifier, Qt::Key_U, true},
      {"teEdtCallerNo", Qt::ControlModifier, Qt::Key_Z, false},  // the box's own undo
      {"teEdtStaffNo", Qt::AltModifier, Qt::Key_U, true},
      {"teDbgWebFaq", Qt::ControlModifier, Qt::Key_Z, true},
      {"teDbgWebFaq", Qt::AltModifier, Qt::Key_U, true},
      {"teDbEdtNickName", Qt::ControlModifier, Qt::Key_Z, true},  // read-only
      {"teDbMemQues", Qt::ControlModifier, Qt::Key_Z, true},
      {"teBtnQuery", Qt::ControlModifier, Qt::Key_Z, true},
  };
  OpenActive();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.at) + (c.key == Qt::Key_U ? " Alt+U" : " Ctrl+Z"));
    host.session.ClearLog();
    auto* at = window->findChild<QWidget*>(c.at);
    ASSERT_NE(at, nullptr);
    auto* box = qobject_cast<QLineEdit*>(at);
    // Typing gives an editable box something of its own to undo. For read-only boxes and other
    // widgets there is no such text, and Ctrl+Z is left to the window.
    if (box != nullptr && !box->isReadOnly()) {
      box->clear();
      QTest::keyClicks(box, "139");
    }
    DeleteFirstFrom(at);
    // The message from the case before has to be gone once something new is deleted.
    EXPECT_FALSE(Undone()->isVisible());
    QTest::keyClick(at, c.key, c.modifier);
    // Ctrl+Z went to the box, took back the typed 139 and sent no request. Alt+U then undoes the
    // delete, so the checks below hold for this case too and 101 is back for the next one.
    if (!c.undoes) {
      EXPECT_TRUE(Undos().empty());
      EXPECT_EQ(box->text(), "") << "the typing is undone";
      QTest::keyClick(at, Qt::Key_U, Qt::AltModifier);
    }
    EXPECT_EQ(Undos(), std::vector<std::string>{"101"});
    EXPECT_EQ(CurrentId(), "101");
    EXPECT_TRUE(Undone()->isVisible());
    EXPECT_EQ(Undone()->text(), "已撤销删除 会飞的（13800000001）的留言");
    if (box != nullptr && !box->isReadOnly()) box->clear();
  }
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(UndoKeysTest, TabFromDeleteReachesTheStatusLinesUndoAndEnterFollowsIt) {
  OpenActive();
  auto* del = Child<QPushButton>(*window, "teBtnDel");
  DeleteFirstFrom(del);
  QTest::keyClick(del, Qt::Key_Tab);
  auto* link = Child<QLabel>(*window, "lblUndoDelete");
  ASSERT_EQ(QApplication::focusWidget(), link);
  // Reaching the link with Tab must not undo anything yet. Enter does that.
  EXPECT_TRUE(Undos().empty());
  QTest::keyClick(link, Qt::Key_Return);
  EXPECT_EQ(Undos(), std::vector<std::string>{"101"});
  EXPECT_EQ(Undone()->text(), "已撤销删除 会飞的（13800000001）的留言");
  // The link has nothing more to offer after the undo, so the focus has to go somewhere useful,
  // here the list.
  EXPECT_TRUE(Child<vcl::TDBGrid>(*window, "teDbgWebFaq")->hasFocus())
      << "the focus stays in the window";
  QTest::keyClick(del, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), link) << "nothing left to undo: Tab passes it";
}

}  // namespace
