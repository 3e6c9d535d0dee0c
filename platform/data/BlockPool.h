#pragma once

#include <cstddef>

namespace vcl {

// The 1 MiB blocks that hold a packet's text, offsets and numbers. Blocks of
// packets that are gone are kept (up to kPooledBlocks, 64 MiB) for the next
// packet: lists are loaded again and again at similar sizes, and memory fresh
// from the system costs a page fault for every 4 KiB on first touch.
inline constexpr std::size_t kPacketBlockSize = std::size_t{1} << 20;
inline constexpr std::size_t kPooledBlocks = 64;

char* TakePacketBlock();  // throws std::bad_alloc
void ReturnPacketBlock(char* block);

}  // namespace vcl
