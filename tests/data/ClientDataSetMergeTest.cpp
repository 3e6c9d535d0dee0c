// Merging the change log: merged changes become the values CancelUpdates
// returns to, and a reload forgets them.
#include "tests/data/FeedbackRows.h"

namespace vcl {
namespace {

using MergeTest = FeedbackListTest;

TEST_F(MergeTest, MergedChangesSurviveALaterCancelUpdates) {
  list.Edit();
  Field(kAnsw).SetAsString("sent");
  Field(kCityId).SetAsString("05");
  list.MergeChangeLog();  // posts the pending edit first
  EXPECT_EQ(list.State(), TDataSetState::Browse);
  EXPECT_EQ(list.ChangeCount(), 0);

  list.Next();
  list.Edit();
  Field(kAnsw).SetAsString("abandoned");
  list.CancelUpdates();
  EXPECT_EQ(list.DisplayText(0, Field(kAnsw).Index()), "sent");
  EXPECT_EQ(list.DisplayText(0, Field(kCityId).Index()), "05");
  EXPECT_EQ(list.DisplayText(1, Field(kAnsw).Index()), ThreeRows()[1].answ.value_or(""));

  // A change on top of a merged value is undone back to the merged value.
  list.First();
  list.Edit();
  Field(kAnsw).SetAsString("again");
  list.Post();
  list.CancelUpdates();
  EXPECT_EQ(Field(kAnsw).AsString(), "sent");
}

TEST_F(MergeTest, MergedAppendedRowStaysAndReloadForgetsEverything) {
  list.Append();
  Field(kCallerNo).SetAsString("13900000009");
  list.MergeChangeLog();
  list.Append();
  Field(kCallerNo).SetAsString("13900000010");
  list.Post();
  list.CancelUpdates();
  ASSERT_EQ(list.RecordCount(), 4);
  EXPECT_EQ(list.DisplayText(3, Field(kCallerNo).Index()), "13900000009");

  list.SetData(FeedbackPacket(ThreeRows()));
  EXPECT_EQ(list.RecordCount(), 3);
  EXPECT_EQ(Field(kAnsw).AsString(), ThreeRows()[0].answ.value_or(""));
}

}  // namespace
}  // namespace vcl
