#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/ReplyTemplates.h"
#include "server/Handlers.h"
#include "server/ListedVersions.h"
#include "server/ReplyTemplates.h"
#include "server/store/StoreError.h"
#include "server/store/TemplateBook.h"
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

// A template's title and text go into the reply made from it: each is
// refused at save as a reply's value is, the separator included, naming it.
TEST(TemplateValues, AreRefusedAsAReplysAre) {
  const struct {
    std::string title, text;
    std::string refusal;
  } cases[] = {
      {"稍~候", "内容", "常用回复标题“稍~候”含有分隔符“~”，请修改后再试"},
      {"稍候", "请稍候~再来", "常用回复内容“请稍候~再来”含有分隔符“~”，请修改后再试"},
      {"稍候", "~", "常用回复内容“~”含有分隔符“~”，请修改后再试"},
      {std::string(21, 'a'), "内容",
       "常用回复标题“" + std::string(21, 'a') + "”过长（21 个字符），最多 20 个字符"},
      {"稍候", std::string(501, 'a'),
       "常用回复内容“" + std::string(32, 'a') + "…”过长（501 个字符），最多 500 个字符"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title + " / " + c.text.substr(0, 40));
    try {
      server::RequireTemplate(c.title, c.text);
      ADD_FAILURE() << "accepted";
    } catch (const server::RequestError& refusal) {
      EXPECT_EQ(std::string(refusal.what()), c.refusal);
    }
  }
  EXPECT_NO_THROW(server::RequireTemplate(std::string(20, 'a'), std::string(500, 'a')));
}

const std::string kOwnTemplatesFull =
    "自己的常用回复已有 " + std::to_string(protocol::kMaxOwnTemplates) + " 条，最多 " +
    std::to_string(protocol::kMaxOwnTemplates) + " 条，请先删除不用的再保存";

// An operator keeps at most kMaxOwnTemplates of their own: the save of one
// more is refused, naming the limit, by the server and by the store itself,
// until one is removed. Shared templates and other operators' do not count.
TEST_F(ReplyTemplates, AnOperatorKeepsAtMostTheLimitOfTheirOwn) {
  Administration().AddSharedTemplate("致歉", "敬请谅解");
  Session other = OpenSession("8002");
  other.server->UpdateByServerFlag(Flag(kTemplateSaveFlag), "乙的~乙的话~8002");
  for (std::size_t i = 1; i <= protocol::kMaxOwnTemplates; ++i) {
    server_->UpdateByServerFlag(Flag(kTemplateSaveFlag),
                                "第" + std::to_string(i) + "条~内容~" + kWorker);
  }
  try {
    server_->UpdateByServerFlag(Flag(kTemplateSaveFlag), "再一条~内容~8001");
    ADD_FAILURE() << "saved past the limit";
  } catch (const server::RequestError& refusal) {
    EXPECT_EQ(std::string(refusal.what()), kOwnTemplatesFull);
  }
  // A caller that goes round the server meets the store's own limit.
  try {
    session_.store->AddOwnTemplate(kWorker, "再一条", "内容");
    ADD_FAILURE() << "stored past the limit";
  } catch (const server::StoreError& refusal) {
    EXPECT_NE(std::string(refusal.what()).find(kOwnTemplatesFull), std::string::npos)
        << refusal.what();
  }
  const std::size_t listed = 1 + protocol::kMaxOwnTemplates;
  EXPECT_EQ(Listed(*server_, kWorker).size(), listed);
  other.server->UpdateByServerFlag(Flag(kTemplateSaveFlag), "乙的二~乙的话~8002");
  EXPECT_EQ(Listed(*other.server, "8002").size(), 3u);

  // Removing one makes room for one.
  server_->UpdateByServerFlag(Flag(kTemplateDeleteFlag), IdOf(*server_, kWorker, 1) + "~8001");
  server_->UpdateByServerFlag(Flag(kTemplateSaveFlag), "再一条~内容~8001");
  const std::vector<std::string> rows = Listed(*server_, kWorker);
  ASSERT_EQ(rows.size(), listed);
  EXPECT_EQ(rows.back(), "own|再一条|内容|甲");
  EXPECT_THROW(server_->UpdateByServerFlag(Flag(kTemplateSaveFlag), "又一条~内容~8001"),
               server::RequestError);
}

// Templates as a store that keeps no limit of its own holds them.
class UnlimitedTemplates final : public server::TemplateBook {
 public:
  server::TemplateList ReplyTemplates(std::string_view workerNo) override {
    server::TemplateList list{"甲", {{1, std::nullopt, "共用", "共用的话"}}};
    for (std::int64_t id = 2; id <= added_ + 1; ++id) {
      list.templates.push_back({id, std::string(workerNo), "自己的", "自己的话"});
    }
    return list;
  }
  std::int64_t AddOwnTemplate(std::string_view /*workerNo*/, std::string_view /*title*/,
                              std::string_view /*text*/) override {
    return ++added_ + 1;
  }
  bool RemoveOwnTemplate(std::string_view /*workerNo*/, std::int64_t /*id*/) override {
    return false;
  }
  std::int64_t added_ = 0;
};

// The server keeps the limit over any store, before the store is asked.
TEST(OwnTemplateLimit, IsKeptByTheServerWhateverTheStore) {
  UnlimitedTemplates book;
  server::ListedVersions listed;
  const auto save = [&] {
    server::SaveReplyTemplate({listed, kWorker, kTemplateSaveFlag, "稍候~内容~8001"}, book);
  };
  for (std::size_t i = 0; i < protocol::kMaxOwnTemplates; ++i) save();
  try {
    save();
    ADD_FAILURE() << "saved past the limit";
  } catch (const server::RequestError& refusal) {
    EXPECT_EQ(std::string(refusal.what()), kOwnTemplatesFull);
  }
  EXPECT_EQ(book.added_, static_cast<std::int64_t>(protocol::kMaxOwnTemplates));
}

}  // namespace
}  // namespace server_test
