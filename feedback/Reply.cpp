/*
 * Prepares a reply's greeting, the parameter texts of the profile, reply and delete requests, and
 * the refusals of a reply. The parameter functions place values by protocol index and leave the
 * joining to JoinRequest, which throws on a "~". ReplyRefusal looks for the same separator
 * beforehand and returns the message as text, so a caller can show it without catching anything.
 */
#include "feedback/Reply.h"

#include "feedback/ParameterText.h"
#include "protocol/RequestProtocol.h"

namespace feedback {

std::string ReplyGreeting(std::string_view nickname) {
  std::string greeting = "尊敬的【";
  greeting += nickname;
  greeting += "】：";
  greeting += "您好，";
  return greeting;
}

std::string ProfileParameters(std::string_view callerNo, std::string_view workerNo) {
  std::array<std::string, protocol::kProfileValueCount> values;
  values[protocol::kProfileCallerNo] = callerNo;
  values[protocol::kProfileWorkerNo] = workerNo;
  return JoinRequest(protocol::kProfileValueNames, values);
}

std::string ReplyLengthRefusal(std::string_view reply, std::size_t maxChars) {
  std::size_t chars = 0;
  for (const char byte : reply) {
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx, so counting the others
    // counts characters: "您好" is six bytes but counts as 2.
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++chars;  // not a continuation byte
  }
  // A reply of exactly maxChars characters still fits.
  if (chars <= maxChars) return {};
  return "“" + std::string(kReplyValueName) + "”过长（" + std::to_string(chars) +
         " 个字符），最多 " + std::to_string(maxChars) + " 个字符，请修改后再试。";
}

std::string ReplyRefusal(std::string_view reply, std::size_t maxChars) {
  // Checked before the length, so an overlong reply that also holds "~" is refused for the "~".
  if (ContainsSeparator(reply)) return SeparatorRefusal(kReplyValueName);
  return ReplyLengthRefusal(reply, maxChars);
}

bool IsProfileFailure(std::string_view firstColumnText) {
  return firstColumnText == protocol::kProfileFailureMarker;
}

std::string ReplyParameters(std::string_view reply, std::string_view cityId,
                            std::string_view workerNo, std::string_view entryId) {
  std::array<std::string, protocol::kUpdateValueCount> values;
  values[protocol::kReply] = reply;
  values[protocol::kRegion] = cityId;
  values[protocol::kUpdateWorkerNo] = workerNo;
  values[protocol::kUpdateEntryId] = entryId;
  return JoinRequest(protocol::kUpdateValueNames, values);
}

std::string DeleteParameters(std::string_view entryId) {
  std::array<std::string, protocol::kDeleteValueCount> values;
  values[protocol::kDeleteEntryId] = entryId;
  return JoinRequest(protocol::kDeleteValueNames, values);
}

}  // namespace feedback
