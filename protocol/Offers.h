#pragma once

#include <cstdint>

// What a host and its server offer beyond the base requests. A host session
// names them in zeb::HostSession::Offers(); a session that does not answer
// offers nothing, and the module then sends exactly its base requests. Each
// offer is one bit; a bit once given keeps its meaning.
namespace protocol {

using Offers = std::uint32_t;

inline constexpr Offers kOffersNothing = 0;

// The centre's and the operator's reply templates (常用回复): the requests of
// protocol/ReplyTemplates.h.
inline constexpr Offers kOfferReplyTemplates = 1u << 5;

// Whether `offered` includes every bit of `wanted`.
constexpr bool Offered(Offers offered, Offers wanted) {
  return wanted != 0 && (offered & wanted) == wanted;
}

}  // namespace protocol
