#include "platform/data/BlockPool.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace vcl {
namespace {

struct Pool {
  Pool() { blocks.reserve(kPooledBlocks); }  // returning a block never allocates
  std::mutex mutex;
  std::vector<char*> blocks;
};

// Never destroyed, so packets that outlive static destruction can still
// return their blocks.
Pool& ThePool() {
  static Pool* pool = new Pool();
  return *pool;
}

}  // namespace

char* TakePacketBlock() {
  Pool& pool = ThePool();
  {
    const std::lock_guard lock(pool.mutex);
    if (!pool.blocks.empty()) {
      char* block = pool.blocks.back();
      pool.blocks.pop_back();
      return block;
    }
  }
  auto* block = static_cast<char*>(std::malloc(kPacketBlockSize));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void ReturnPacketBlock(char* block) {
  Pool& pool = ThePool();
  {
    const std::lock_guard lock(pool.mutex);
    if (pool.blocks.size() < kPooledBlocks) {
      pool.blocks.push_back(block);
      return;
    }
  }
  std::free(block);
}

}  // namespace vcl
