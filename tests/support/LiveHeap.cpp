#include "tests/support/LiveHeap.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define USERIDEA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define USERIDEA_ASAN 1
#endif
#endif

#ifdef USERIDEA_ASAN
#include <cstddef>
// From the sanitizer runtime; declared here, as GCC installs no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace testing_host {

long long LiveHeapBytes() {
#ifdef USERIDEA_ASAN
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks) + static_cast<long long>(info.hblkhd);
#endif
}

}  // namespace testing_host
