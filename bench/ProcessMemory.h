#pragma once

#include <cstddef>

namespace bench {

// Resident anonymous memory of this process (heap and private mappings,
// not the mapped files), from /proc/self/status.
std::size_t ResidentAnonBytes();
// All resident memory, mapped files included.
std::size_t ResidentBytes();
// Bytes malloc has handed out and not had back.
std::size_t HeapInUse();

}  // namespace bench
