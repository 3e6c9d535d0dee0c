#pragma once

#include <cstdint>

// What a host and its server offer beyond the base requests. A host session
// names them in zeb::HostSession::Offers(); a session that does not answer
// offers nothing, and the module then sends exactly its base requests. Each
// offer is one bit; a bit once given keeps its meaning.
namespace protocol {

using Offers = std::uint32_t;

inline constexpr Offers kOffersNothing = 0;
// Presence claims: an operator's open reply dialog claims its entry
// (kClaimFlag, kEndClaimFlag), and opening one on an entry another operator
// claims asks first.
inline constexpr Offers kOfferPresence = 1u << 0;
// Store changes reach the window: the host says when the store changed
// (zeb::HostSession::WatchStore) and the window asks what (kChangesFlag).
inline constexpr Offers kOfferStoreChanges = 1u << 1;

// Whether `offered` includes every bit of `wanted`.
constexpr bool Offered(Offers offered, Offers wanted) {
  return wanted != 0 && (offered & wanted) == wanted;
}

}  // namespace protocol
