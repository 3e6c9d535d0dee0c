/*
 * Checks when a client data set runs its OnCalcFields handler and when it reuses a computed value.
 * The handler logs the id of the row it runs for, so the tests compare that log with the expected
 * computations as well as the resulting region names. Rows are read both as the current row and by
 * index.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/data/Errors.h"
#include "tests/data/FeedbackRows.h"

namespace vcl {
namespace {

// pubcity names the region in cityid; every computation records the id of
// the row it ran for, as the fields saw it.
class CalcFieldsTest : public FeedbackListTest {
 protected:
  void SetUp() override {
    FeedbackListTest::SetUp();
    // The handler is set before the data is loaded, because loading already computes the first
    // row; the log therefore starts with "1".
    list.OnCalcFields = [this](TClientDataSet& dataSet) {
      computedFor.push_back(dataSet.FieldByName(Name(kId)).AsString());
      const auto city = kCities.find(dataSet.FieldByName(Name(kCityId)).AsString());
      dataSet.FieldByName("pubcity").SetAsString(city != kCities.end() ? city->second : "");
    };
    list.SetData(FeedbackPacket(ThreeRows()));
  }

  std::string PubCityOfRow(int row) { return list.DisplayText(row, Field("pubcity").Index()); }

  const std::map<std::string, std::string> kCities = {
      {"01", "广州"}, {"05", "深圳"}, {"13", "汕头"}, {"09", "茂名"}};
  std::vector<std::string> computedFor;
  using Ids = std::vector<std::string>;
};

TEST_F(CalcFieldsTest, TheRowThatBecomesCurrentIsComputed) {
  EXPECT_EQ(computedFor, Ids{"1"});
  EXPECT_EQ(Field("pubcity").AsString(), "广州");
  list.Next();
  EXPECT_EQ(computedFor, (Ids{"1", "2"}));
  EXPECT_EQ(Field("pubcity").AsString(), "深圳");
  list.Locate(Name(kId), "3");
  EXPECT_EQ(Field("pubcity").AsString(), "汕头");
  EXPECT_EQ(computedFor, (Ids{"1", "2", "3"}));
}

TEST_F(CalcFieldsTest, OtherRowsAreComputedOnDemandOnceWithoutMovingTheCurrentRow) {
  EXPECT_EQ(PubCityOfRow(2), "汕头");
  EXPECT_EQ(PubCityOfRow(2), "汕头");
  EXPECT_EQ(PubCityOfRow(1), "深圳");
  // The load logs 1, the first read of row 2 logs its id 3, the repeat comes from the cache, and
  // row 1 logs 2.
  EXPECT_EQ(computedFor, (Ids{"1", "3", "2"}));
  EXPECT_EQ(list.CurrentRow(), 0);
  EXPECT_EQ(Field(kId).AsString(), "1");
  EXPECT_EQ(Field("pubcity").AsString(), "广州");
}

TEST_F(CalcFieldsTest, ChangingADataFieldRecomputesAtOnceAndCancelRestores) {
  list.Edit();
  Field(kCityId).SetAsString("09");
  EXPECT_EQ(Field("pubcity").AsString(), "茂名");
  EXPECT_EQ(PubCityOfRow(0), "茂名");
  list.Cancel();
  EXPECT_EQ(Field("pubcity").AsString(), "广州");
  // One computation each for the load, the change and the cancel; Edit and the reads add none.
  EXPECT_EQ(computedFor, (Ids{"1", "1", "1"}));
  list.Edit();
  Field(kCityId).SetAsString("05");
  list.Post();
  EXPECT_EQ(computedFor.size(), 5U);  // the change and the post
  EXPECT_EQ(Field("pubcity").AsString(), "深圳");
}

TEST_F(CalcFieldsTest, ACachedRowIsRecomputedOnceItChanges) {
  EXPECT_EQ(PubCityOfRow(1), "深圳");
  // SetRecNo counts from 1 and DisplayText from 0, so this is the row just cached as 1.
  list.SetRecNo(2);
  list.Edit();
  Field(kCityId).SetAsString("13");
  // Moving on without calling Post keeps the edit, so the value cached earlier must not survive.
  list.Next();
  EXPECT_EQ(PubCityOfRow(1), "汕头");
}

TEST_F(CalcFieldsTest, LoadingAndCancelUpdatesDropTheCache) {
  EXPECT_EQ(PubCityOfRow(2), "汕头");
  list.SetData(FeedbackPacket(ThreeRows()));
  EXPECT_EQ(PubCityOfRow(2), "汕头");
  list.CancelUpdates();
  EXPECT_EQ(PubCityOfRow(2), "汕头");
  // The load, the reload and CancelUpdates each compute current row 1 again, and each later read
  // of row 2 computes id 3 afresh.
  EXPECT_EQ(computedFor, (Ids{"1", "3", "1", "3", "1", "3"}));
}

TEST_F(CalcFieldsTest, CalculatedFieldsAreWrittenOnlyWhileTheirRowIsComputed) {
  list.Edit();
  // Being in edit state is not enough to write a calculated field from outside the handler.
  EXPECT_THROW(Field("pubcity").SetAsString("别处"), EDatabaseError);
  list.Cancel();
  list.OnCalcFields = [](TClientDataSet& dataSet) {
    dataSet.FieldByName(Name(kNickname)).SetAsString("not here");
  };
  // Loading computes the first row, so the handler's write to a data field throws out of SetData.
  EXPECT_THROW(list.SetData(FeedbackPacket(ThreeRows())), EDatabaseError);
}

TEST_F(CalcFieldsTest, WithoutAHandlerCalculatedFieldsReadEmpty) {
  list.OnCalcFields = nullptr;
  // Reloading drops the value that the handler from SetUp computed for the first row.
  list.SetData(FeedbackPacket(ThreeRows()));
  EXPECT_EQ(Field("pubcity").AsString(), "");
  EXPECT_TRUE(Field("pubcity").IsNull());
  EXPECT_EQ(PubCityOfRow(2), "");
}

}  // namespace
}  // namespace vcl
