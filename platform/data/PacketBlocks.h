#pragma once

#include <cstddef>

#include "platform/data/DataExport.h"

namespace vcl {

// The memory behind a packet's text, offsets and numbers.
//
// An array starts in a small heap buffer that doubles up to kSmallBlockLimit,
// so a small packet takes no more than it holds. Past that, it grows in
// blocks of kPacketBlockSize mapped straight from the system, aligned so the
// system can back them with huge pages (one page fault per 2 MiB rather than
// per 4 KiB), and unmapped when the packet goes: the process gets a list's
// memory back as soon as the list lets it go.
inline constexpr std::size_t kPacketBlockSize = std::size_t{1} << 21;
inline constexpr std::size_t kSmallBlockLimit = std::size_t{64} << 10;

// `size` bytes, a multiple of kPacketBlockSize; throws std::bad_alloc.
PLATFORM_DATA_EXPORT char* MapPacketBlock(std::size_t size);
PLATFORM_DATA_EXPORT void UnmapPacketBlock(char* block, std::size_t size);
// Hands back the pages of a mapped block past its first `used` bytes; answers
// the size it keeps mapped.
PLATFORM_DATA_EXPORT std::size_t TrimPacketBlock(char* block, std::size_t size, std::size_t used);

}  // namespace vcl
