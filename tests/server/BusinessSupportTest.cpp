/*
 * Checks the customer lookup that SPShouLi answers for the parameters "number~worker". A result is
 * an array whose element 0 is a status text and whose element 3 is a packet with one row of
 * profile columns. A known number gives "0" and the profile; an unknown one gives "-1" and a
 * failure marker in the first column, without an exception. Requests of another kind or with
 * malformed parameters throw RequestError instead, and the full message is compared.
 */
#include <gtest/gtest.h>

#include "tests/server/ServerFixture.h"

namespace server_test {
namespace {

using BusinessSupport = ServerFixture;

// The order counts: column i of the packet is compared with name i here and with values[i] of each
// case.
constexpr const char* kProfileColumns[] = {"c0", "c2", "c3", "c19", "c21", "c22"};

vcl::Variant Lookup(server::FeedbackServer& server, const std::string& parameters) {
  return server.SPShouLi("ZEBSC_BOSS", "20027", parameters);
}

TEST_F(BusinessSupport, KnownNumberAnswersItsProfile) {
  const struct {
    const char* callerno;
    const char* values[6];  // c0 c2 c3 c19 c21 c22
  } cases[] = {
      {"13800000001", {"张三", "金卡客户", "男", "畅聊卡", "甲市城区", "甲市"}},
      {"13800000002", {"李四", "普通客户", "女", "乐享卡", "乙市东县", "乙市"}},
  };
  for (const auto& c : cases) {
    const vcl::Variant result = Lookup(*server_, std::string(c.callerno) + "~8001");
    // The length is asserted first because element 3 is read below.
    ASSERT_GE(result.ArrayLength(), 4u);
    EXPECT_EQ(result.At(0).AsText(), "0");
    const vcl::DataPacket& profile = *result.At(3).AsPacket();
    ASSERT_EQ(profile.RowCount(), 1u) << c.callerno;
    ASSERT_EQ(profile.ColumnCount(), std::size(kProfileColumns));
    for (std::size_t i = 0; i < std::size(kProfileColumns); ++i) {
      EXPECT_EQ(profile.Columns()[i].name, kProfileColumns[i]);
      EXPECT_EQ(profile.Text(0, i), c.values[i]) << c.callerno << " " << kProfileColumns[i];
    }
  }
}

TEST_F(BusinessSupport, NumberWithoutProfileAnswersTheFailureMarkerFirst) {
  // The last number contains quotes and must be compared as plain text. If it became part of a
  // condition, '1'='1' would hold for every profile and the lookup would find one.
  for (const char* callerno : {"15900000003", "18600000004", "", "1380' OR '1'='1"}) {
    const vcl::Variant result = Lookup(*server_, std::string(callerno) + "~8001");
    ASSERT_GE(result.ArrayLength(), 4u);
    EXPECT_EQ(result.At(0).AsText(), "-1") << callerno;
    const vcl::DataPacket& profile = *result.At(3).AsPacket();
    ASSERT_EQ(profile.RowCount(), 1u) << callerno;
    EXPECT_EQ(profile.Text(0, 0), "执行失败") << callerno;
    for (std::size_t i = 1; i < profile.ColumnCount(); ++i) {
      EXPECT_EQ(profile.Text(0, i), "") << callerno << " " << profile.Columns()[i].name;
    }
  }
}

TEST_F(BusinessSupport, RefusesOtherRequestsAndMalformedParameters) {
  // System and code must match exactly, including case, so "zebsc_boss" is refused. The parameters
  // are counted by their separators: none gives 1, two give 3. The worker must be the session's
  // own, 8001, and a number of 21 characters is one over the limit of 20.
  const struct {
    const char* system;
    const char* code;
    const char* parameters;
    const char* message;
  } cases[] = {
      {"ZEBSC_BOSS", "20028", "13800000001~8001",
       "不支持的业务支撑请求：系统“ZEBSC_BOSS”，请求代码“20028”"},
      {"ZEBSC_CRM", "20027", "13800000001~8001",
       "不支持的业务支撑请求：系统“ZEBSC_CRM”，请求代码“20027”"},
      {"zebsc_boss", "20027", "13800000001~8001",
       "不支持的业务支撑请求：系统“zebsc_boss”，请求代码“20027”"},
      {"ZEBSC_BOSS", "20027", "13800000001", "ZEBSC_BOSS/20027 应有 2 个参数，实际收到 1 个"},
      {"ZEBSC_BOSS", "20027", "13800000001~8001~x",
       "ZEBSC_BOSS/20027 应有 2 个参数，实际收到 3 个"},
      {"ZEBSC_BOSS", "20027", "13800000001~8002", "请求中的工号“8002”与当前登录工号“8001”不一致"},
      {"ZEBSC_BOSS", "20027", "138000000012345678901~8001",
       "手机号码“138000000012345678901”过长（21 个字符），最多 20 个字符"},
  };
  for (const auto& c : cases) {
    try {
      server_->SPShouLi(c.system, c.code, c.parameters);
      // Reached only when the request was not refused, since a RequestError jumps straight to the
      // handler.
      ADD_FAILURE() << "accepted: " << c.system << " " << c.code << " " << c.parameters;
    } catch (const server::RequestError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace server_test
