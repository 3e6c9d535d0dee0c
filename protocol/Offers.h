#pragma once

#include <cstdint>

// What a host and its server offer beyond the base requests. A host session
// names them in zeb::HostSession::Offers(); a session that does not answer
// offers nothing, and the module then sends exactly its base requests. Each
// offer is one bit; a bit once given keeps its meaning.
namespace protocol {

using Offers = std::uint32_t;

inline constexpr Offers kOffersNothing = 0;
// The host keeps the reply dialog's unsent text per entry (HostSession's
// draft calls), so a refused save, a cancel or a crash loses nothing.
inline constexpr Offers kOfferReplyDrafts = 1u << 2;
// The server answers kNewestEntryFlag (protocol/DeskRequests.h).
inline constexpr Offers kOfferNewestVersion = 1u << 3;
// The server answers kUndoDeleteFlag (protocol/DeskRequests.h).
inline constexpr Offers kOfferUndoDelete = 1u << 4;

// The subscriber's other messages (kCallerMessagesFlag): in the customer
// view beside the profile, and their count in the reply dialog.
inline constexpr Offers kOfferSubscriberMessages = 1u << 6;
// An entry's reply history (kReplyHistoryFlag).
inline constexpr Offers kOfferReplyHistory = 1u << 7;

// The centre's and the operator's reply templates (常用回复): the requests of
// protocol/ReplyTemplates.h.
inline constexpr Offers kOfferReplyTemplates = 1u << 5;
// Presence claims: an operator's open reply dialog claims its entry
// (kClaimFlag, kEndClaimFlag), and opening one on an entry another operator
// claims asks first.
inline constexpr Offers kOfferPresence = 1u << 0;
// Store changes reach the window: the host says when the store changed
// (zeb::HostSession::WatchStore) and the window asks what (kChangesFlag).
inline constexpr Offers kOfferStoreChanges = 1u << 1;
// Escape in the reply dialog asks before a changed reply is thrown away
// ("回复内容已修改，确定放弃吗?" through QuesDlg, with zeb::kQuesDefaultNo);
// otherwise Escape closes it as cancel does.
inline constexpr Offers kOfferDiscardQuestion = 1u << 8;

// Whether `offered` includes every bit of `wanted`.
constexpr bool Offered(Offers offered, Offers wanted) {
  return wanted != 0 && (offered & wanted) == wanted;
}

}  // namespace protocol
