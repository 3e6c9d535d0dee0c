#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "protocol/ListShape.h"

// The requests of a live desk, sent only to a host that offers them
// (protocol/Offers.h): presence claims on entries, and what changed in the
// store for the entries an operator has listed.
namespace protocol {

// Claims an entry for the session's operator, or renews the claim
// (OpenByServerFlag). The answer is a packet of the other operators' live
// claims on it (live_claims); when there are some and the mode is
// kClaimUnlessClaimed, nothing is written.
inline constexpr std::string_view kClaimFlag = "USER_IDEA_CLAIM";
// Ends the session operator's claim on an entry (UpdateByServerFlag). A
// saved reply (kUpdateFlag, applied) ends the replier's claim on its entry by
// itself: the window ends a claim only for a dialog closed without a save.
inline constexpr std::string_view kEndClaimFlag = "USER_IDEA_CLAIM_END";
// What changed for the session's listed entries since a change number
// (OpenByServerFlag); the answer is an array, see ChangesAnswer.
inline constexpr std::string_view kChangesFlag = "USER_IDEA_CHANGES";

// A claim lasts this long after its last renewal; an open reply dialog
// renews it every kClaimRenewSeconds, so a workstation that stops (closed,
// crashed, cut off) blocks nobody for longer than the lifetime.
inline constexpr int kClaimSeconds = 30;
inline constexpr int kClaimRenewSeconds = 10;

// A window asks what changed at most once in this many milliseconds: the
// store's signals within it are folded into one question, so that a busy
// centre's changes do not each cost every open window a request. Half a
// second keeps a colleague's change on screen within the second while a
// busy centre's windows ask half as often as at a quarter.
inline constexpr int kChangesFoldMs = 500;
// A store may announce its changes at most once in this many milliseconds
// (PostgreSQL's notify_paced): a change within the pace is not announced
// itself, so a window asks no sooner than the pace after a signal
// (feedback::ChangeFold).
inline constexpr int kAnnouncePaceMs = 200;
static_assert(kChangesFoldMs >= kAnnouncePaceMs, "a question sees the changes a signal stands for");

enum ClaimValue : std::size_t { kClaimEntryId, kClaimWorkerNo, kClaimMode, kClaimValueCount };
inline constexpr std::array<std::string_view, kClaimValueCount> kClaimValueNames = {
    "记录编号", "操作员工号", "占用方式"};
inline constexpr std::string_view kClaimUnlessClaimed = "0";
inline constexpr std::string_view kClaimAnyway = "1";

enum EndClaimValue : std::size_t { kEndClaimEntryId, kEndClaimWorkerNo, kEndClaimValueCount };
inline constexpr std::array<std::string_view, kEndClaimValueCount> kEndClaimValueNames = {
    "记录编号", "操作员工号"};

// kSince is the change number the last answer gave, or kSinceList for the
// first request after a list: what changed since the list was read.
enum ChangesValue : std::size_t { kSince, kChangesWorkerNo, kChangesValueCount };
inline constexpr std::array<std::string_view, kChangesValueCount> kChangesValueNames = {
    "变更序号", "操作员工号"};
inline constexpr std::string_view kSinceList = "0";

// The elements of kChangesFlag's answer.
enum ChangesAnswer : std::size_t {
  kNextSince,    // the change number to ask from next time, as text
  kNewEntries,   // entries that match the list's filters and it does not hold
  kChangedRows,  // a packet of changed_entries, one row per changed listed entry
  kChangesAnswerCount
};

// Another operator's claim on an entry: kClaimFlag's answer.
namespace live_claims {
enum Column : std::size_t { kStaffNo, kName, kHeldSeconds, kColumnCount };
inline constexpr std::array<ListColumn, kColumnCount> kColumns = {{
    {"staffno", ColumnKind::String, 10},
    {"name", ColumnKind::String, 40},
    {"heldseconds", ColumnKind::Float, 0},  // since the claim began
}};
}  // namespace live_claims

// A listed entry as it is now in the store.
namespace changed_entries {
enum Column : std::size_t {
  kId,
  kState,         // one of the kState... texts
  kBy,            // who replied (waiting: empty) or deleted it
  kAnsw,          // its reply
  kClaimStaffNo,  // another operator's live claim: who, empty for none
  kClaimName,     // their name
  kClaimHeld,     // seconds since the claim began
  kClaimExpires,  // seconds until it ends unless renewed
  kByName,        // the name of kBy's operator; a server from before it sends none
  kColumnCount
};
inline constexpr std::array<ListColumn, kColumnCount> kColumns = {{
    {"id", ColumnKind::Float, 0},
    {"state", ColumnKind::String, 10},
    {"by", ColumnKind::String, 10},
    {"answ", ColumnKind::Memo, 500},
    {"claimstaffno", ColumnKind::String, 10},
    {"claimname", ColumnKind::String, 40},
    {"claimheld", ColumnKind::Float, 0},
    {"claimexpires", ColumnKind::Float, 0},
    {"byname", ColumnKind::String, 40},
}};
inline constexpr std::string_view kStateWaiting = "waiting";
inline constexpr std::string_view kStateReplied = "replied";
inline constexpr std::string_view kStateDeleted = "deleted";
}  // namespace changed_entries

constexpr std::string_view Name(live_claims::Column column) {
  return live_claims::kColumns[column].name;
}
constexpr std::string_view Name(changed_entries::Column column) {
  return changed_entries::kColumns[column].name;
}

}  // namespace protocol
