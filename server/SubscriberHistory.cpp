/*
 * Answers two history requests, a subscriber's messages and an entry's replies, each as a data
 * packet. Both handlers split the parameter text, check the field count and validate the value
 * before they ask the EntryList for anything. Rows are then written value by value in the order of
 * the packet's columns, and EndRow closes each one.
 */
#include <optional>
#include <string>
#include <vector>

#include "platform/data/DataPacket.h"
#include "protocol/ListShape.h"
#include "protocol/RequestProtocol.h"
#include "server/FieldValues.h"
#include "server/Handlers.h"
#include "server/ParameterText.h"
#include "server/ValueLimits.h"
#include "server/store/EntryList.h"

namespace server {

namespace {

// Writes a null for an absent text, so the values after it keep their columns and the absence
// stays distinct from an empty text.
void AddOptional(vcl::DataPacketBuilder& packet, const std::optional<std::string>& text) {
  if (text) {
    packet.AddText(*text);
  } else {
    packet.AddNull();
  }
}

}  // namespace

// The whole parameter text is the subscriber's number.
vcl::Variant QueryCallerMessages(const Request& request, EntryList& entries) {
  const std::vector<std::string> fields = SplitParameters(request.parameters);
  RequireFieldCount(request.flag, fields, protocol::kCallerMessagesValueCount);
  // The index has no bounds check of its own, so the count check has to come first.
  const std::string& callerno = fields[protocol::kMessagesCallerNo];
  RequireText(protocol::kCallerMessagesValueNames[protocol::kMessagesCallerNo], callerno,
              protocol::MaxChars(protocol::feedback_list::kCallerNo));
  vcl::DataPacketBuilder packet(
      protocol::PacketColumns<vcl::ColumnDef>(protocol::caller_messages::kColumns));
  for (const CallerMessage& message : entries.CallerMessages(callerno)) {
    // The id travels as a double, which is exact for whole numbers up to 2^53.
    packet.AddNumber(static_cast<double>(message.id)).AddDateTime(message.logdate);
    packet.AddText(message.ques);
    AddOptional(packet, message.answ);
    AddOptional(packet, message.staffno);
    // A date needs its own branch, as AddOptional takes only text.
    if (message.answdate) {
      packet.AddDateTime(*message.answdate);
    } else {
      packet.AddNull();
    }
    packet.EndRow();
  }
  return packet.Build();
}

// The whole parameter text is the entry id.
vcl::Variant QueryReplyHistory(const Request& request, EntryList& entries) {
  const std::vector<std::string> fields = SplitParameters(request.parameters);
  RequireFieldCount(request.flag, fields, protocol::kReplyHistoryValueCount);
  const std::int64_t id = ParseEntryId(fields[protocol::kHistoryEntryId]);
  vcl::DataPacketBuilder packet(
      protocol::PacketColumns<vcl::ColumnDef>(protocol::reply_history::kColumns));
  for (const ReplyRecord& reply : entries.EntryReplies(id)) {
    // A reply record has no optional values, so no nulls are written here; the order of the calls
    // must follow reply_history::kColumns.
    packet.AddText(reply.answ).AddText(reply.cityid).AddText(reply.staffno);
    packet.AddDateTime(reply.repliedAt);
    packet.EndRow();
  }
  return packet.Build();
}

}  // namespace server
