/*
 * Exercises the editing side of TClientDataSet: entering Edit or Insert state, writing fields, and
 * leaving through Post, Cancel, a move, CancelUpdates or MergeChangeLog. Tests on the fixture
 * start from an open list of three feedback rows and mostly watch the state, the change count and
 * the text of the fields. The RecordSetFields tests build their own packets instead, to cover the
 * column types and the checks a load makes. The direct-read tests compare AsStringView and AsFloat
 * with AsString while the active row and its values change.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/Errors.h"
#include "platform/data/TextRules.h"
#include "tests/data/FeedbackRows.h"

namespace vcl {
namespace {

using EditTest = FeedbackListTest;

// Turns the expected exception into its text so that a test can search the message. When nothing
// is thrown it returns a marker, which the failed search then prints. An exception that is not an
// EDatabaseError passes through and fails the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EDatabaseError& error) {
    return error.what();
  }
  return "(no EDatabaseError)";
}

TEST_F(EditTest, SetDataSharesThePacketAndKeepsChangesBesideIt) {
  const DataPacketPtr packet = FeedbackPacket(ThreeRows());
  list.SetData(Variant(packet));
  // The pointers are compared, so a load that copied the rows into a new packet would fail here.
  EXPECT_EQ(list.Data(), packet);

  list.Edit();
  Field(kAnsw).SetAsString("已回复");
  list.Post();
  EXPECT_EQ(Field(kAnsw).AsString(), "已回复");
  // The packet still holds null in its first row after the post. The edit is kept beside it in the
  // change log, which leaves the loaded values there to return to.
  EXPECT_TRUE(packet->IsNull(0, *packet->ColumnIndex(Name(kAnsw))));
  EXPECT_EQ(list.ChangeCount(), 1);
}

TEST_F(EditTest, SetDataWithoutAPacketIsAVariantError) {
  // The two failures differ in type: a Variant holding text raises EVariantError, a null packet
  // pointer raises EDatabaseError. Neither may disturb the rows already loaded.
  EXPECT_THROW(list.SetData(Variant("not a packet")), EVariantError);
  EXPECT_THROW(list.SetData(DataPacketPtr()), EDatabaseError);
  EXPECT_EQ(list.RecordCount(), 3);
}

TEST_F(EditTest, EditingNeedsAnOpenListWithARow) {
  // An empty packet still opens the list. Edit must then refuse, name the data set in its message
  // and stay in Browse without creating a row.
  list.SetData(FeedbackPacket({}));
  const std::string empty = ErrorOf([&] { list.Edit(); });
  EXPECT_NE(empty.find("为空，不能编辑"), std::string::npos) << empty;
  EXPECT_NE(empty.find("cdsWebFaq"), std::string::npos) << empty;
  EXPECT_EQ(list.State(), TDataSetState::Browse);
  EXPECT_EQ(list.RecordCount(), 0);

  // A closed list is refused with a different message from an empty one, and its state stays
  // Inactive.
  list.Close();
  const std::string closed = ErrorOf([&] { list.Edit(); });
  EXPECT_NE(closed.find("未打开"), std::string::npos) << closed;
  EXPECT_EQ(list.State(), TDataSetState::Inactive);
}

TEST_F(EditTest, WritingAFieldNeedsEditOrInsertState) {
  const std::string message = ErrorOf([&] { Field(kAnsw).SetAsString("x"); });
  EXPECT_NE(message.find(Name(kAnsw)), std::string::npos) << message;
  // The refused write has changed nothing: the null answer still reads as empty text. Clear counts
  // as a write and is refused in the same way.
  EXPECT_EQ(Field(kAnsw).AsString(), "");
  EXPECT_THROW(Field(kAnsw).Clear(), EDatabaseError);
}

TEST_F(EditTest, MovingOffTheRowPostsTheEdit) {
  list.Edit();
  EXPECT_EQ(list.State(), TDataSetState::Edit);
  Field(kAnsw).SetAsString("第一条回复");
  // DisplayText already shows the value being edited on the active row, while ChangeCount stays 0
  // until the row is posted by the move.
  EXPECT_EQ(list.DisplayText(0, Field(kAnsw).Index()), "第一条回复");
  EXPECT_EQ(list.ChangeCount(), 0);
  list.Next();
  EXPECT_EQ(list.State(), TDataSetState::Browse);
  EXPECT_EQ(list.ChangeCount(), 1);
  list.Prior();
  EXPECT_EQ(Field(kAnsw).AsString(), "第一条回复");

  list.SetRecNo(3);
  // No key fields are set, so this mark is tied to the current load. It stays usable below because
  // the loop never reloads the list.
  const TBookmark third = list.GetBookmark();
  const struct {
    const char* how;
    std::function<void(TClientDataSet&)> leave;
  } moves[] = {
      {"Locate", [](TClientDataSet& l) { l.Locate(Name(kId), "3"); }},
      {"GotoBookmark", [&](TClientDataSet& l) { l.GotoBookmark(third); }},
      {"SetRecNo", [](TClientDataSet& l) { l.SetRecNo(3); }},
      {"Last", [](TClientDataSet& l) { l.Last(); }},
  };
  // Each move starts on record 2 and ends on record 3, so one set of expectations fits them all.
  // The name of the move is the value written, so a move that dropped its edit would leave the
  // previous name behind and be caught.
  for (const auto& move : moves) {
    list.SetRecNo(2);
    list.Edit();
    Field(kAnsw).SetAsString(move.how);
    move.leave(list);
    EXPECT_EQ(list.State(), TDataSetState::Browse) << move.how;
    EXPECT_EQ(list.RecNo(), 3) << move.how;
    EXPECT_EQ(list.DisplayText(1, Field(kAnsw).Index()), move.how);
  }
  // The count is of changed rows, not of posts: record 1 counts once, and record 2 counts once for
  // its four posts.
  EXPECT_EQ(list.ChangeCount(), 2);
}

TEST_F(EditTest, CancelRestoresTheValuesFromBeforeEdit) {
  list.Edit();
  Field(kAnsw).SetAsString("v1");
  list.Post();
  // The second edit starts from the posted "v1", so Cancel must return there and not to the null
  // in the packet. The nickname has no earlier change and returns to its loaded value.
  list.Edit();
  Field(kAnsw).SetAsString("v2");
  Field(kNickname).SetAsString("改名");
  list.Cancel();
  EXPECT_EQ(list.State(), TDataSetState::Browse);
  EXPECT_EQ(Field(kAnsw).AsString(), "v1");
  EXPECT_EQ(Field(kNickname).AsString(), "小明");
  EXPECT_EQ(list.ChangeCount(), 1);

  list.SetRecNo(2);
  list.Edit();
  Field(kAnsw).Clear();
  EXPECT_TRUE(Field(kAnsw).IsNull());
  list.Cancel();
  EXPECT_EQ(Field(kAnsw).AsString(), "您好，已处理");
  // Still 1, from the first row: a cancelled edit on a row without earlier changes leaves no entry
  // in the log.
  EXPECT_EQ(list.ChangeCount(), 1);
}

TEST_F(EditTest, AppendAddsARowAtTheEndThatCancelRemoves) {
  // Starting on record 2 lets the test tell a return to the former row from a jump to the first or
  // last one.
  list.SetRecNo(2);
  list.Append();
  EXPECT_EQ(list.State(), TDataSetState::Insert);
  // The new row is counted and current as soon as Append returns, before anything is posted.
  EXPECT_EQ(list.RecordCount(), 4);
  EXPECT_EQ(list.RecNo(), 4);
  EXPECT_TRUE(Field(kCallerNo).IsNull());
  Field(kCallerNo).SetAsString("13900000009");
  list.Cancel();
  EXPECT_EQ(list.RecordCount(), 3);
  EXPECT_EQ(list.RecNo(), 2);
  EXPECT_EQ(list.ChangeCount(), 0);

  list.Append();
  Field(kCallerNo).SetAsString("13900000009");
  Field(kId).SetAsString("9");
  list.Post();
  EXPECT_EQ(list.RecordCount(), 4);
  EXPECT_EQ(list.ChangeCount(), 1);
  // DisplayText counts rows from 0 and RecNo from 1, so row 3 here is record 4. The nickname was
  // never written and shows as empty text.
  EXPECT_EQ(list.DisplayText(3, Field(kCallerNo).Index()), "13900000009");
  EXPECT_EQ(list.DisplayText(3, Field(kNickname).Index()), "");
  EXPECT_TRUE(list.Locate(Name(kId), "9"));
  EXPECT_EQ(list.RecNo(), 4);
}

TEST_F(EditTest, CancelUpdatesAbandonsEveryChangeSinceTheLoad) {
  list.Edit();
  Field(kAnsw).SetAsString("posted");
  list.Next();
  list.Edit();
  Field(kNickname).SetAsString("posted too");
  // Append leaves the second row and so posts its pending nickname.
  list.Append();
  Field(kCallerNo).SetAsString("13900000009");
  list.Post();
  list.First();
  list.Edit();
  Field(kCityId).SetAsString("09");  // still pending
  // The three are the first row, the second row and the appended one. The pending city on the
  // first row adds nothing, as it is not posted and that row is already counted.
  ASSERT_EQ(list.ChangeCount(), 3);

  // This must drop the edit in progress as well as the posted changes, and take the appended row
  // away.
  list.CancelUpdates();
  EXPECT_EQ(list.State(), TDataSetState::Browse);
  EXPECT_EQ(list.ChangeCount(), 0);
  EXPECT_EQ(list.RecordCount(), 3);
  EXPECT_EQ(list.RecNo(), 1);
  const std::vector<FeedbackRow> rows = ThreeRows();
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(list.DisplayText(row, Field(kAnsw).Index()), rows[row].answ.value_or(""));
    EXPECT_EQ(list.DisplayText(row, Field(kNickname).Index()), rows[row].nickname);
    EXPECT_EQ(list.DisplayText(row, Field(kCityId).Index()), rows[row].cityid);
  }
}

TEST_F(EditTest, NumberAndDateFieldsParseTheirText) {
  list.Edit();
  Field(kId).SetAsString("2.5");
  EXPECT_EQ(Field(kId).AsString(), "2.5");
  EXPECT_EQ(Field(kId).AsFloat(), 2.5);
  Field(kLogDate).SetAsString("2024-03-09 08:00:00");
  EXPECT_EQ(Field(kLogDate).AsString(), "2024-03-09 08:00:00");
  // Empty text makes a number field null and is not a conversion error.
  Field(kId).SetAsString("");
  EXPECT_TRUE(Field(kId).IsNull());
  EXPECT_THROW(Field(kId).SetAsString("abc"), EConvertError);
  EXPECT_THROW(Field(kLogDate).SetAsString("明天"), EConvertError);
  // Text that cannot be parsed leaves the earlier value in place.
  EXPECT_EQ(Field(kLogDate).AsString(), "2024-03-09 08:00:00");
}

TEST_F(EditTest, ADeclaredFieldMissingFromThePacketFailsTheLoadAndKeepsTheList) {
  // Only two of the declared fields have a column here. The load has to find that out before it
  // gives up the old rows, since the list must stay open with its three records.
  DataPacketBuilder builder({PacketColumn(kId), PacketColumn(kCallerNo)});
  const std::string message = ErrorOf([&] { list.SetData(builder.Build()); });
  EXPECT_NE(message.find(Name(kLogDate)), std::string::npos) << message;
  EXPECT_TRUE(list.Active());
  EXPECT_EQ(list.RecordCount(), 3);
  EXPECT_EQ(Field(kNickname).AsString(), "小明");
}

TEST_F(EditTest, AColumnOfAnotherKindFailsTheLoad) {
  TClientDataSet other;
  other.AddField({"id", FieldType::Float, 0, {}, false});
  // The names "id" and "ID" match because case is ignored, so the load fails on the kind: a Float
  // field cannot read a String column.
  DataPacketBuilder builder({{"ID", FieldType::String, 10}});
  const std::string message = ErrorOf([&] { other.SetData(builder.Build()); });
  EXPECT_NE(message.find(Name(kId)), std::string::npos) << message;
  EXPECT_FALSE(other.Active());
}

// With no AddField call, the fields come from the packet columns, in their order and with their
// types and sizes. Close drops them again, so the count ends at 0.
TEST(RecordSetFields, WithoutDeclaredFieldsThePacketColumnsAreTheFields) {
  DataPacketBuilder builder({{"s", FieldType::String, 10},
                             {"f", FieldType::Float, 0},
                             {"i", FieldType::Integer, 0},
                             {"d", FieldType::DateTime, 0},
                             {"b", FieldType::Boolean, 0}});
  builder.AddText("文本")
      .AddNumber(1234567890123456.0)
      .AddInteger(-42)
      .AddDateTime(TDateTime::FromParts(2024, 3, 5))
      .AddBoolean(true);
  builder.EndRow();
  builder.AddText("")
      .AddNumber(0.5)
      .AddInteger(0)
      .AddDateTime(TDateTime::FromParts(2024, 3, 5, 8, 9, 10))
      .AddBoolean(false);
  builder.EndRow();
  // The last row is null in every column, to set null apart from the empty text, 0 and False in
  // the row before.
  builder.AddNull().AddNull().AddNull().AddNull().AddNull();
  builder.EndRow();
  TClientDataSet dataSet;
  dataSet.SetData(builder.Build());
  ASSERT_EQ(dataSet.FieldCount(), 5U);
  EXPECT_EQ(dataSet.Fields(2).DataType(), FieldType::Integer);
  EXPECT_EQ(dataSet.Fields(0).Size(), 10);

  // A Float shows at most 15 significant digits, so 1234567890123456 becomes 1.23456789012346E15.
  // A date at midnight shows no time, and null shows as empty text for each type.
  const char* texts[3][5] = {{"文本", "1.23456789012346E15", "-42", "2024-03-05", "True"},
                             {"", "0.5", "0", "2024-03-05 08:09:10", "False"},
                             {"", "", "", "", ""}};
  for (int row = 0; row < 3; ++row) {
    for (std::size_t field = 0; field < 5; ++field) {
      EXPECT_EQ(dataSet.Fields(field).AsString(), texts[row][field]) << row << "," << field;
      EXPECT_EQ(dataSet.DisplayText(row, field), texts[row][field]) << row << "," << field;
    }
    // Keeps the active row, read by AsString, level with the row number given to DisplayText. The
    // last call cannot move, so the null row is still current after the loop.
    dataSet.Next();
  }
  EXPECT_TRUE(dataSet.Fields(4).IsNull());
  EXPECT_THROW(dataSet.DisplayText(3, 0), EDatabaseError);

  dataSet.First();
  dataSet.Edit();
  // Boolean text is accepted in lower case but read back as "False", because the value is stored
  // and not the text.
  dataSet.Fields(4).SetAsString("false");
  dataSet.Fields(2).SetAsString("17");
  EXPECT_EQ(dataSet.Fields(4).AsString(), "False");
  EXPECT_EQ(dataSet.Fields(2).AsString(), "17");
  EXPECT_THROW(dataSet.Fields(4).SetAsString("yes"), EConvertError);
  EXPECT_THROW(dataSet.Fields(2).SetAsString("1.5"), EConvertError);
  EXPECT_EQ(dataSet.Fields(0).AsStringView(), "文本");
  // AsStringView serves text fields and throws on a Float field.
  EXPECT_THROW(dataSet.Fields(1).AsStringView(), EDatabaseError);

  dataSet.Close();
  EXPECT_EQ(dataSet.FieldCount(), 0U);
}

// A date-time field may read a Float or Integer column, as long as each
// number in it is a moment it can show; otherwise the load is refused and
// the record set stays closed.
TEST(RecordSetFields, ADateTimeFieldOnANumberColumnTakesOnlyMoments) {
  const double moment = TDateTime::FromParts(2024, 3, 5, 12).Value();
  struct Case {  // NOLINT(clang-analyzer-optin.performance.Padding): a table of a few cases
    FieldType column;
    double value;
    bool loads;
  } cases[] = {{FieldType::Float, moment, true},
               {FieldType::Integer, 45356, true},
               {FieldType::Float, 1.09951e12, false},
               {FieldType::Float, -1e300, false},
               {FieldType::Integer, 9'000'000'000'000'000'000.0, false}};
  for (const Case& c : cases) {
    DataPacketBuilder builder({{"when", c.column, 0}});
    // The null in front must be accepted, and it moves the tested number to the second row. The
    // message has to name row 2, which shows that it counts from 1 and includes null rows.
    builder.AddNull();
    builder.EndRow();
    builder.AddNumber(c.value);
    builder.EndRow();
    TClientDataSet dataSet;
    dataSet.AddField({"when", FieldType::DateTime, 0, {}, false});
    if (c.loads) {
      dataSet.SetData(builder.Build());
      // The first row is null, so the loaded number is read from the last one.
      dataSet.Last();
      EXPECT_EQ(dataSet.Fields(0).AsString(), DateTimeToStr(TDateTime(c.value)));
    } else {
      const std::string message = ErrorOf([&] { dataSet.SetData(builder.Build()); });
      EXPECT_NE(message.find("第 2 行"), std::string::npos) << message;
      EXPECT_FALSE(dataSet.Active());
    }
  }
}

TEST(RecordSetFields, NoFieldsCanBeDeclaredOnAnOpenList) {
  TClientDataSet dataSet;
  dataSet.AddField({"id", FieldType::Float, 0, {}, false});
  // Names that differ only in case are duplicates. Neither this failed call nor the one after the
  // load may add a field, so the count stays 1.
  EXPECT_THROW(dataSet.AddField({"ID", FieldType::Float, 0, {}, false}), EDatabaseError);
  DataPacketBuilder builder({{"id", FieldType::Float, 0}});
  dataSet.SetData(builder.Build());
  EXPECT_THROW(dataSet.AddField({"other", FieldType::String, 4, {}, false}), EDatabaseError);
  EXPECT_EQ(dataSet.FieldCount(), 1U);
}

// What AsStringView and AsFloat read of the active row, next to AsString,
// which always goes through the change log and the calculated values.
struct DirectReads {
  // Copies everything into strings and numbers of its own, so the reads can still be compared
  // after the data set has moved on or changed.
  explicit DirectReads(const TClientDataSet& dataSet) {
    for (std::size_t i = 0; i < dataSet.FieldCount(); ++i) {
      const TField& field = dataSet.Fields(i);
      if (field.DataType() == FieldType::String || field.DataType() == FieldType::Memo) {
        texts.emplace_back(std::string(field.AsStringView()), field.AsString());
      }
    }
    const TField& id = dataSet.FieldByName(Name(kId));
    const std::string idText = id.AsString();
    idAsFloat = id.AsFloat();
    // A null id reads as 0 through AsFloat. Its empty text is taken as 0 here because std::stod
    // throws on an empty string.
    idFromText = idText.empty() ? 0.0 : std::stod(idText);
  }
  std::vector<std::pair<std::string, std::string>> texts;  // direct read, AsString
  double idAsFloat = 0;
  double idFromText = 0;
};

void ExpectDirectReadsAgree(const DirectReads& reads, const std::string& step) {
  for (const auto& [direct, text] : reads.texts) EXPECT_EQ(direct, text) << step;
  EXPECT_EQ(reads.idAsFloat, reads.idFromText) << step;
}

TEST_F(EditTest, DirectReadsFollowMovesEditsUndoAndLoads) {
  struct Step {
    const char* name;
    std::function<void()> action;
  };
  // The steps build on each other and their order matters. The edit falls on the second row
  // because of the move before it, and the following steps go to the third row and back to compare
  // an unchanged row with a changed one.
  const Step steps[] = {
      {"loaded", [] {}},
      {"next row", [&] { list.Next(); }},
      {"edited",
       [&] {
         list.Edit();
         Field(kAnsw).SetAsString("已回复");
         Field(kId).SetAsString("7");
       }},
      {"posted", [&] { list.Post(); }},
      {"a row beside a changed one", [&] { list.Next(); }},
      {"back on the changed row", [&] { list.Prior(); }},
      {"changes undone", [&] { list.CancelUpdates(); }},
      {"edit cancelled",
       [&] {
         list.Edit();
         Field(kCallerNo).SetAsString("1");
         list.Cancel();
       }},
      {"appended", [&] { list.Append(); }},
      {"append cancelled", [&] { list.Cancel(); }},
      {"merged",
       [&] {
         list.Edit();
         Field(kNickname).SetAsString("新");
         list.MergeChangeLog();
       }},
      {"reloaded",
       [&] {
         list.SetData(FeedbackPacket(ThreeRows()));
         list.Last();
       }},
      {"closed", [&] { list.Close(); }},
  };
  for (const Step& step : steps) {
    step.action();
    // Also runs after the last step, where the list is closed and both ways of reading must still
    // give the same answer.
    ExpectDirectReadsAgree(DirectReads(list), step.name);
  }
  // Open brings the rows back without a new packet. The edit stays unposted, so the view must show
  // the pending value.
  list.Open();
  list.Edit();
  Field(kAnsw).SetAsString("改过");
  EXPECT_EQ(Field(kAnsw).AsStringView(), "改过");
}

TEST_F(EditTest, DirectReadsInOnCalcFieldsSeeTheRowBeingComputed) {
  std::vector<DirectReads> computed;
  // Takes the reads inside the handler, while the row being computed stands in for the active row.
  list.OnCalcFields = [&](TClientDataSet& dataSet) { computed.emplace_back(dataSet); };
  list.SetData(FeedbackPacket(ThreeRows()));
  list.DisplayText(2, Field("pubcity").Index());  // row 3 while row 1 is current
  // One call is for the first row and one for the third, whose calculated text DisplayText asked
  // for. Their ids, 1 and 3, show that each call read its own row.
  ASSERT_EQ(computed.size(), 2U);
  EXPECT_EQ(computed[0].idAsFloat, 1.0);
  EXPECT_EQ(computed[1].idAsFloat, 3.0);
  for (const DirectReads& reads : computed) ExpectDirectReadsAgree(reads, "computing");
  ExpectDirectReadsAgree(DirectReads(list), "current row after computing another");
  // Computing another row must not leave the direct reads pointing at it.
  EXPECT_EQ(Field(kId).AsFloat(), 1.0);
}

}  // namespace
}  // namespace vcl
