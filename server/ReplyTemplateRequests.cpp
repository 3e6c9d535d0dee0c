// The reply-template requests: an operator lists the centre's templates
// with their own, and adds and removes their own.
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "platform/data/DataPacket.h"
#include "platform/data/TextRules.h"
#include "protocol/ReplyTemplates.h"
#include "server/FeedbackServer.h"
#include "server/FieldValues.h"
#include "server/Handlers.h"
#include "server/ParameterText.h"
#include "server/ReplyTemplates.h"
#include "server/ValueLimits.h"
#include "server/store/TemplateBook.h"

namespace server {

namespace {

// Refused before the store is asked, whatever the store: one that keeps the
// limit itself refuses a save that two sessions make at once.
void RequireRoomForOwnTemplate(TemplateBook& templates, std::string_view workerNo) {
  // The list mixes the centre's shared templates with the worker's own; only those with an owner
  // count towards the limit.
  const std::vector<ReplyTemplate> listed = templates.ReplyTemplates(workerNo).templates;
  const auto kept = static_cast<std::size_t>(std::count_if(
      listed.begin(), listed.end(), [](const ReplyTemplate& t) { return t.owner.has_value(); }));
  // The save would add one more, so a worker already holding exactly the limit is refused and one
  // holding a template less passes.
  if (kept >= protocol::kMaxOwnTemplates) throw RequestError(OwnTemplatesFull(kept));
}

}  // namespace

void RequireTemplate(std::string_view title, std::string_view text) {
  using namespace protocol::template_list;
  RequireText("常用回复标题", title, MaxChars(kTitle));
  RequireNoSeparator("常用回复标题", title);
  RequireText("常用回复内容", text, MaxChars(kText));
  RequireNoSeparator("常用回复内容", text);
  // Trimming serves this test only: a title of nothing but blanks is refused, but one with blanks
  // around it is saved as sent.
  if (vcl::Trim(title).empty()) throw RequestError("常用回复标题不能为空");
  if (vcl::Trim(text).empty()) throw RequestError("常用回复内容不能为空");
}

vcl::Variant QueryReplyTemplates(const Request& request, TemplateBook& templates) {
  const std::vector<std::string> fields = SplitParameters(request.parameters);
  RequireFieldCount(request.flag, fields, protocol::kTemplateQueryValueCount);
  RequireSessionWorker(fields[protocol::kTemplateQueryWorkerNo], request.workerNo);
  const TemplateList list = templates.ReplyTemplates(request.workerNo);
  vcl::DataPacketBuilder packet(
      protocol::PacketColumns<vcl::ColumnDef>(protocol::template_list::kColumns));
  for (const ReplyTemplate& t : list.templates) {
    // The worker's name belongs to the whole list but is repeated in each row, so an empty list
    // carries no name. The id travels as a double, which is exact for whole numbers up to 2^53.
    packet.AddNumber(static_cast<double>(t.id))
        .AddText(t.owner ? protocol::kOwnTemplate : protocol::kSharedTemplate)
        .AddText(t.title)
        .AddText(t.text)
        .AddText(list.workerName);
    packet.EndRow();
  }
  return packet.Build();
}

void SaveReplyTemplate(const Request& request, TemplateBook& templates) {
  using namespace protocol;
  const std::vector<std::string> fields = SplitParameters(request.parameters);
  RequireFieldCount(request.flag, fields, kTemplateSaveValueCount);
  RequireSessionWorker(fields[kTemplateSaveWorkerNo], request.workerNo);
  RequireTemplate(fields[kTemplateTitle], fields[kTemplateText]);
  // Comes after the checks of the values themselves, so a malformed request is refused without
  // reading the store.
  RequireRoomForOwnTemplate(templates, request.workerNo);
  templates.AddOwnTemplate(request.workerNo, fields[kTemplateTitle], fields[kTemplateText]);
}

void DeleteReplyTemplate(const Request& request, TemplateBook& templates) {
  using namespace protocol;
  const std::vector<std::string> fields = SplitParameters(request.parameters);
  RequireFieldCount(request.flag, fields, kTemplateDeleteValueCount);
  RequireSessionWorker(fields[kTemplateDeleteWorkerNo], request.workerNo);
  const std::string& idText = fields[kTemplateDeleteId];
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
  // The whole text must be one positive number: "12a" stops the parse before its end, "+5" does
  // not parse, "0" and "-3" are not positive, and a number too large for 64 bits sets the error.
  if (idText.empty() || error != std::errc() || end != idText.data() + idText.size() || id <= 0) {
    throw RequestError("常用回复编号" + Quoted(idText) + "无效，应为正整数");
  }
  // The session's worker goes with the id, so the removal is limited to that worker's own
  // templates; when nothing was removed the operator is told so instead of seeing a silent
  // success.
  if (!templates.RemoveOwnTemplate(request.workerNo, id)) {
    throw RequestError("没有编号为 " + std::to_string(id) + " 的个人常用回复，未删除");
  }
}

}  // namespace server
