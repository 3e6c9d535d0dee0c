/*
 * Reports this process's memory in bytes, from the kernel's status file and from glibc's
 * allocator; a status figure that cannot be read comes out as 0.
 */
#include "bench/ProcessMemory.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace bench {

namespace {

// The key includes its colon: a line "RssAnon: 5120 kB" gives 5120, which the caller turns into
// 5242880 bytes.
std::size_t StatusKilobytes(const char* key) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  std::size_t kilobytes = 0;
  const std::size_t keyLength = std::strlen(key);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, key, keyLength) == 0) {
      std::sscanf(line + keyLength, "%zu", &kilobytes);
      break;
    }
  }
  std::fclose(status);
  return kilobytes;
}

}  // namespace

std::size_t ResidentAnonBytes() { return StatusKilobytes("RssAnon:") * 1024; }
std::size_t ResidentBytes() { return StatusKilobytes("VmRSS:") * 1024; }

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  // Large blocks are mapped outside the arenas and counted separately, hence the sum.
  return info.uordblks + info.hblkhd;
}

}  // namespace bench
