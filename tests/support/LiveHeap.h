#pragma once

namespace testing_host {

// Bytes the process holds in live heap allocations right now: from the
// sanitizer's allocator when it replaces malloc, from glibc otherwise.
long long LiveHeapBytes();

}  // namespace testing_host
