#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/RequestProtocol.h"

namespace feedback {

// The greeting proposed for an entry that has no reply yet.
std::string ReplyGreeting(std::string_view nickname);

// The profile request's parameter text: the subscriber's number and the
// operator's worker number.
std::string ProfileParameters(std::string_view callerNo, std::string_view workerNo);

// The profile answer's failure marker, read from its first column.
bool IsProfileFailure(std::string_view firstColumnText);

// The reply's parameter text: reply as written, region id, the operator's
// worker number, the entry id.
std::string ReplyParameters(std::string_view reply, std::string_view cityId,
                            std::string_view workerNo, std::string_view entryId);

// The operator-facing refusal of a reply longer than `maxChars` characters
// (Unicode characters, as the server counts them); empty when it fits.
std::string ReplyLengthRefusal(std::string_view reply, std::size_t maxChars);

// Name under which a reply holding the separator is refused.
inline constexpr std::string_view kReplyValueName = protocol::kUpdateValueNames[protocol::kReply];

// What a reply dialog says before sending a reply the server would refuse:
// the separator in it (it travels in a "~"-joined text, where a "~" would
// shift the values after it), else its length; empty when it may be sent.
std::string ReplyRefusal(std::string_view reply, std::size_t maxChars);

// The delete request's parameter text: the entry id alone.
std::string DeleteParameters(std::string_view entryId);

}  // namespace feedback
