#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// Requests a window sends only when its host offers them (protocol/Offers.h):
// the newest version of one entry, and undoing one's own delete.
namespace protocol {

// An open request: the entry as the store holds it now, in the columns of
// feedback_list (one row, or none when it is gone). The session's listed
// version of the entry becomes this one, so a change sent after it applies
// to what the operator was shown.
inline constexpr std::string_view kNewestEntryFlag = "USER_IDEA_NEWEST";
// An update request: brings back an entry its session's worker deleted a
// short while ago.
inline constexpr std::string_view kUndoDeleteFlag = "USER_IDEA_UNDO_DELETE";

enum NewestEntryValue : std::size_t { kNewestEntryId, kNewestEntryValueCount };
inline constexpr std::array<std::string_view, kNewestEntryValueCount> kNewestEntryValueNames = {
    "记录编号"};

enum UndoDeleteValue : std::size_t { kUndoEntryId, kUndoDeleteValueCount };
inline constexpr std::array<std::string_view, kUndoDeleteValueCount> kUndoDeleteValueNames = {
    "记录编号"};

}  // namespace protocol
