// libFuzzer entry: record-set operations on arbitrary packets.
#include <cstddef>
#include <cstdint>

#include "fuzz/RecordSetOperations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::RunRecordSetOperations({data, size});
  return 0;
}
