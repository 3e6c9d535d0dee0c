// Deleting an entry and returning near it.
#include <QLabel>
#include <QPushButton>

#include "tests/forms/FeedbackWindowFixture.h"

namespace {

using testing_host::Child;

class DeleteTest : public FeedbackWindowTest {
 protected:
  void Delete(bool confirm) {
    host.session.questionAnswers = {confirm};
    Child<QPushButton>(*window, "teBtnDel")->click();
  }
};

TEST_F(DeleteTest, ReturnsToTheNeighbourOfTheDeletedEntry) {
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
    entries = testing_host::SampleEntries(c.rows);
    if (window == nullptr) {
      Open();
    } else {
      Child<QPushButton>(*window, "teBtnQuery")->click();
    }
    window->cdsWebFaq.SetRecNo(c.deleteAt);
    host.session.ClearLog();
    Delete(true);
    ASSERT_GE(host.session.requests.size(), 2u);
    EXPECT_EQ(host.session.requests[0],
              (testing_host::Request{"UpdateByServerFlag", "USER_IDEA_DELETE", c.deleted}));
    EXPECT_EQ(ParametersOf("USER_IDEA_QUERY").size(), 1u);
    EXPECT_EQ(CurrentId(), c.landsOn);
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
    entries.erase(entries.begin() + 1, entries.begin() + 3);
  };
  Delete(true);
  EXPECT_EQ(window->cdsWebFaq.RecNo(), 1);
  EXPECT_EQ(CurrentId(), "101");
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(DeleteTest, AnsweringNoSendsNothing) {
  Open();
  window->cdsWebFaq.SetRecNo(2);
  host.session.ClearLog();
  Delete(false);
  EXPECT_TRUE(host.session.requests.empty());
  EXPECT_EQ(window->cdsWebFaq.RecNo(), 2);
}

TEST_F(DeleteTest, EmptyListStillAsksAndSendsAnEmptyIdentifier) {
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
  EXPECT_EQ(host.session.requests.size(), 1u);
  EXPECT_EQ(window->cdsWebFaq.RecNo(), 2);
  EXPECT_EQ(window->cdsWebFaq.RecordCount(), 3);
}

TEST_F(DeleteTest, FailingReloadLeavesTheListClosedAndThePanelsEmpty) {
  Open();
  window->cdsWebFaq.SetRecNo(2);
  host.session.Fail("USER_IDEA_QUERY", "查询失败");
  Delete(true);
  EXPECT_EQ(host.errors, std::vector<std::string>{"查询失败"});
  EXPECT_FALSE(window->cdsWebFaq.Active());
  EXPECT_EQ(Child<vcl::TDBGrid>(*window, "teDbgWebFaq")->model()->rowCount(), 0);
  EXPECT_EQ(Shown(Child<vcl::TDBEdit>(*window, "teDbEdtCallerNo")), "");
  EXPECT_EQ(Shown(Child<vcl::TDBMemo>(*window, "teDbMemQues")), "");
}

}  // namespace
