#include "platform/data/PacketBlocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace vcl {

namespace {

std::size_t PageSize() {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

char* MapPacketBlock(std::size_t size) {
  // Map one block more than asked and cut the ends off, so that the block
  // starts on a block boundary.
  const std::size_t mapped = size + kPacketBlockSize;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kPacketBlockSize - 1) & ~(kPacketBlockSize - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = start + mapped;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  auto* block = reinterpret_cast<char*>(aligned);
  madvise(block, size, MADV_HUGEPAGE);  // a hint: without huge pages, small pages serve
  return block;
}

void UnmapPacketBlock(char* block, std::size_t size) { munmap(block, size); }

std::size_t TrimPacketBlock(char* block, std::size_t size, std::size_t used) {
  const std::size_t page = PageSize();
  const std::size_t keep = (used + page - 1) / page * page;
  if (keep >= size) return size;
  munmap(block + keep, size - keep);
  return keep;
}

}  // namespace vcl
