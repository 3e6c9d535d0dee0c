#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/ReplyTemplates.h"
#include "tests/server/ServerFixture.h"

namespace server_test {
namespace {

using ReplyTemplates = ServerFixture;
using protocol::kTemplateDeleteFlag;
using protocol::kTemplateQueryFlag;
using protocol::kTemplateSaveFlag;

std::string Flag(std::string_view flag) { return std::string(flag); }

// The templates a session lists: "kind|title|text|staffname" a row.
std::vector<std::string> Listed(server::FeedbackServer& session, const std::string& worker) {
  const vcl::Variant answer = session.OpenByServerFlag(Flag(kTemplateQueryFlag), worker);
  const vcl::DataPacket& packet = *answer.AsPacket();
  std::vector<std::string> rows;
  for (std::size_t row = 0; row < packet.RowCount(); ++row) {
    rows.push_back(Cell(packet, row, "kind") + "|" + Cell(packet, row, "title") + "|" +
                   Cell(packet, row, "text") + "|" + Cell(packet, row, "staffname"));
  }
  return rows;
}

std::string IdOf(server::FeedbackServer& session, const std::string& worker, std::size_t row) {
  const vcl::Variant answer = session.OpenByServerFlag(Flag(kTemplateQueryFlag), worker);
  const vcl::DataPacket& packet = *answer.AsPacket();
  return std::to_string(
      static_cast<std::int64_t>(packet.Number(row, packet.ColumnIndex("id").value())));
}

// The administrator's shared templates reach every operator, first; each
// operator's own are theirs alone, after them, in the order added.
TEST_F(ReplyTemplates, OperatorsListTheSharedTemplatesAndTheirOwn) {
  EXPECT_TRUE(Listed(*server_, kWorker).empty());
  server::StoreAdministration& admin = Administration();
  const std::int64_t thanks = admin.AddSharedTemplate("致谢", "{昵称}，感谢您的反馈。");
  admin.AddSharedTemplate("致歉", "给您带来不便，敬请谅解。");
  server_->UpdateByServerFlag(Flag(kTemplateSaveFlag), "稍候~我们将尽快处理~8001");
  Session other = OpenSession("8002");
  other.server->UpdateByServerFlag(Flag(kTemplateSaveFlag), "乙的~乙的话~8002");
  server_->UpdateByServerFlag(Flag(kTemplateSaveFlag), "再见~祝您生活愉快~8001");

  EXPECT_EQ(Listed(*server_, kWorker),
            (std::vector<std::string>{"shared|致谢|{昵称}，感谢您的反馈。|甲",
                                      "shared|致歉|给您带来不便，敬请谅解。|甲",
                                      "own|稍候|我们将尽快处理|甲", "own|再见|祝您生活愉快|甲"}));
  EXPECT_EQ(
      Listed(*other.server, "8002"),
      (std::vector<std::string>{"shared|致谢|{昵称}，感谢您的反馈。|乙",
                                "shared|致歉|给您带来不便，敬请谅解。|乙", "own|乙的|乙的话|乙"}));

  // Changed or removed by the administrator, for everyone.
  EXPECT_TRUE(admin.ChangeSharedTemplate(thanks, "感谢", "多谢{昵称}"));
  EXPECT_EQ(Listed(*other.server, "8002").front(), "shared|感谢|多谢{昵称}|乙");
  EXPECT_TRUE(admin.RemoveSharedTemplate(thanks));
  EXPECT_FALSE(admin.RemoveSharedTemplate(thanks));
  EXPECT_EQ(Listed(*other.server, "8002").size(), 2u);
  ASSERT_EQ(admin.SharedTemplates().size(), 1u);
  EXPECT_EQ(admin.SharedTemplates()[0].title, "致歉");
  EXPECT_FALSE(admin.SharedTemplates()[0].owner.has_value());
}

// An operator removes their own templates only: neither a shared one nor
// another operator's, whatever id they send.
TEST_F(ReplyTemplates, OperatorRemovesOnlyTheirOwn) {
  const std::int64_t shared = Administration().AddSharedTemplate("致歉", "敬请谅解");
  Session other = OpenSession("8002");
  other.server->UpdateByServerFlag(Flag(kTemplateSaveFlag), "乙的~乙的话~8002");
  server_->UpdateByServerFlag(Flag(kTemplateSaveFlag), "甲的~甲的话~8001");
  const std::string othersId = IdOf(*other.server, "8002", 1);
  const std::string ownId = IdOf(*server_, kWorker, 1);

  for (const std::string& id : {std::to_string(shared), othersId, std::string("999")}) {
    SCOPED_TRACE(id);
    try {
      server_->UpdateByServerFlag(Flag(kTemplateDeleteFlag), id + "~8001");
      ADD_FAILURE() << "removed";
    } catch (const server::RequestError& refusal) {
      EXPECT_EQ(std::string(refusal.what()), "没有编号为 " + id + " 的个人常用回复，未删除");
    }
  }
  EXPECT_EQ(Listed(*other.server, "8002").size(), 2u);
  server_->UpdateByServerFlag(Flag(kTemplateDeleteFlag), ownId + "~8001");
  EXPECT_EQ(Listed(*server_, kWorker), (std::vector<std::string>{"shared|致歉|敬请谅解|甲"}));
}

// Requests the server refuses, naming what is wrong; nothing is kept.
TEST_F(ReplyTemplates, MalformedTemplateRequestsAreRefused) {
  const struct {
    std::string_view flag;
    std::string parameters;
    std::string refusal;  // a part of the message
  } cases[] = {
      {kTemplateQueryFlag, "8002", "与当前登录工号"},
      {kTemplateQueryFlag, "8001~x", "参数"},
      {kTemplateSaveFlag, "标题~内容~8002", "与当前登录工号"},
      {kTemplateSaveFlag, " ~内容~8001", "常用回复标题不能为空"},
      {kTemplateSaveFlag, "标题~\t~8001", "常用回复内容不能为空"},
      {kTemplateSaveFlag, std::string(21, 'a') + "~内容~8001", "常用回复标题"},
      {kTemplateSaveFlag, "标题~" + std::string(501, 'a') + "~8001", "常用回复内容"},
      {kTemplateSaveFlag, "标题~内容", "参数"},
      {kTemplateDeleteFlag, "x~8001", "常用回复编号“x”无效"},
      {kTemplateDeleteFlag, "0~8001", "常用回复编号“0”无效"},
      {kTemplateDeleteFlag, "1~8002", "与当前登录工号"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " " + c.parameters);
    try {
      if (c.flag == kTemplateQueryFlag) {
        server_->OpenByServerFlag(Flag(c.flag), c.parameters);
      } else {
        server_->UpdateByServerFlag(Flag(c.flag), c.parameters);
      }
      ADD_FAILURE() << "accepted";
    } catch (const server::RequestError& refusal) {
      EXPECT_NE(std::string(refusal.what()).find(c.refusal), std::string::npos) << refusal.what();
    }
  }
  EXPECT_TRUE(Listed(*server_, kWorker).empty());
}

}  // namespace
}  // namespace server_test
