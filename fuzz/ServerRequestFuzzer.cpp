// libFuzzer entry: sequences of requests to the feedback server.
#include <cstddef>
#include <cstdint>

#include "fuzz/ServerRequests.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::RunServerRequests({data, size});
  return 0;
}
