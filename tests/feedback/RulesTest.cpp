/*
 * Checks the small rules behind answering feedback: joining values with "~", which region ids pass
 * the filter, the greeting, the refusals before sending, and the array for a work order. The
 * refusal functions return a message, or an empty text when there is nothing to object to, whereas
 * the joining functions throw EConvertError. Both use the same separator wording, which the tests
 * compare through SeparatorRefusal.
 */
#include <gtest/gtest.h>

#include "feedback/ParameterText.h"
#include "feedback/RegionFilter.h"
#include "feedback/Reply.h"
#include "feedback/WorkOrder.h"
#include "platform/data/Errors.h"

namespace {

TEST(ParameterText, JoinsInOrderKeepingEmptyValues) {
  // An empty value keeps its place, so three values always give two separators. A single empty
  // value gives an empty text.
  EXPECT_EQ(feedback::JoinParameters({{"a", "x"}, {"b", ""}, {"c", "z"}}), "x~~z");
  EXPECT_EQ(feedback::JoinParameters({{"a", ""}}), "");
  EXPECT_EQ(feedback::JoinParameters({{"a", ""}, {"b", ""}}), "~");
}

TEST(ParameterText, RefusesTheSeparatorNamingTheValue) {
  try {
    // The names serve only the error message and are not joined. The fault sits in the second
    // value, so naming the first would be noticed.
    feedback::JoinParameters({{"手机号码", "1"}, {"回复", "好~的"}});
    FAIL() << "a value with the separator was joined";
  } catch (const vcl::EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), feedback::SeparatorRefusal("回复"));
    EXPECT_NE(std::string(e.what()).find("回复"), std::string::npos);
  }
}

TEST(RegionFilter, OrdinalRangeFromOneToThirteen) {
  // Ids are compared as text, character by character, not as numbers. "010" passes because it
  // sorts after "01" and before "13"; "2" fails because '2' sorts after the '1' of "13", and "130"
  // fails because it is longer than the "13" it starts with.
  const struct {
    const char* id;
    bool passes;
  } cases[] = {{"01", true}, {"09", true},  {"10", true},   {"13", true},
               {"1", true},  {"010", true}, {"00", false},  {"14", false},
               {"2", false}, {"", false},   {"130", false}, {"99", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(feedback::IsFilterRegion(c.id), c.passes) << '"' << c.id << '"';
  }
}

TEST(Reply, GreetingWrapsTheNickname) {
  EXPECT_EQ(feedback::ReplyGreeting("小明"), "尊敬的【小明】：您好，");
  EXPECT_EQ(feedback::ReplyGreeting(""), "尊敬的【】：您好，");
}

// Counted in characters, four-byte ones included, as the server counts them.
TEST(Reply, LengthRefusalCountsCharacters) {
  std::string fits;
  // Half the characters take four bytes in UTF-8 and half take three, so the text is 1750 bytes
  // long but 500 characters. Counting bytes, or UTF-16 units, of which there are 750, would refuse
  // it.
  for (int i = 0; i < 500; ++i) fits += i % 2 ? "字" : "😀";
  EXPECT_EQ(feedback::ReplyLengthRefusal(fits, 500), "");
  EXPECT_EQ(feedback::ReplyLengthRefusal("", 500), "");
  EXPECT_EQ(feedback::ReplyLengthRefusal(fits + "a", 500),
            "“回复”过长（501 个字符），最多 500 个字符，请修改后再试。");
}

// The dialogs' one check before sending: the separator first, then the length.
TEST(Reply, RefusalBeforeSending) {
  EXPECT_EQ(feedback::ReplyRefusal("谢谢", 500), "");
  EXPECT_EQ(feedback::ReplyRefusal("a~b", 500), feedback::SeparatorRefusal("回复"));
  // This text breaks both rules at once, which shows that the separator message wins.
  EXPECT_EQ(feedback::ReplyRefusal(std::string(501, '~'), 500), feedback::SeparatorRefusal("回复"));
  EXPECT_EQ(feedback::ReplyRefusal(std::string(501, 'a'), 500),
            "“回复”过长（501 个字符），最多 500 个字符，请修改后再试。");
}

TEST(Reply, ParameterTexts) {
  EXPECT_EQ(feedback::ProfileParameters("13800000001", "8001"), "13800000001~8001");
  EXPECT_EQ(feedback::ProfileParameters("", "8001"), "~8001");
  EXPECT_EQ(feedback::ReplyParameters("您好", "05", "8001", "42"), "您好~05~8001~42");
  EXPECT_EQ(feedback::ReplyParameters("", "05", "8001", "42"), "~05~8001~42");
  // The reply goes as written, surrounding spaces and line breaks included.
  EXPECT_EQ(feedback::ReplyParameters(" 好\r\n", "", "8001", "7"), " 好\r\n~~8001~7");
  EXPECT_EQ(feedback::DeleteParameters("42"), "42");
  EXPECT_EQ(feedback::DeleteParameters(""), "");
  EXPECT_THROW(feedback::ReplyParameters("a~b", "05", "8001", "42"), vcl::EConvertError);
}

TEST(Reply, FailureMarkerIsTheExactText) {
  EXPECT_TRUE(feedback::IsProfileFailure("执行失败"));
  EXPECT_FALSE(feedback::IsProfileFailure(""));
  EXPECT_FALSE(feedback::IsProfileFailure("张三"));
  // The comparison is with the whole text, untrimmed, so one trailing blank makes it an ordinary
  // answer.
  EXPECT_FALSE(feedback::IsProfileFailure("执行失败 "));
}

TEST(WorkOrder, FiveTextElements) {
  // A message may contain "~" here, because it travels as an array element of its own and is not
  // joined with other values.
  for (const char* message : {"", "信号不好~怎么办", "普通留言"}) {
    const vcl::Variant array = feedback::WorkOrderArray(message);
    ASSERT_TRUE(array.IsArray());
    ASSERT_EQ(array.ArrayLength(), 5u);
    EXPECT_EQ(array.At(0).AsText(), "4");
    EXPECT_EQ(array.At(1).AsText(), "00");
    EXPECT_EQ(array.At(2).AsText(), "CUR");
    EXPECT_EQ(array.At(3).AsText(), message);
    EXPECT_EQ(array.At(4).AsText(), "工单生成");
  }
}

}  // namespace
