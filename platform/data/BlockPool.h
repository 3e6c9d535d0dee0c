#pragma once

#include <cstddef>

#include "platform/data/DataExport.h"

namespace vcl {

// The 1 MiB blocks that hold a packet's text, offsets and numbers. Blocks of
// packets that are gone are kept (up to kPooledBlocks, 64 MiB) for the next
// packet: lists are loaded again and again at similar sizes, and memory fresh
// from the system costs a page fault for every 4 KiB on first touch.
inline constexpr std::size_t kPacketBlockSize = std::size_t{1} << 20;
inline constexpr std::size_t kPooledBlocks = 64;

PLATFORM_DATA_EXPORT char* TakePacketBlock();  // throws std::bad_alloc
PLATFORM_DATA_EXPORT void ReturnPacketBlock(char* block);

}  // namespace vcl
