// Every seed and every kept crash of each fuzzing case runs to its end with
// nothing but the server's and the platform's own errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "fuzz/RecordSetOperations.h"
#include "fuzz/ServerRequests.h"

namespace {

namespace fs = std::filesystem;

// Feeds stored input files to the fuzzing entry points as ordinary parameterized tests. Each case
// pairs a directory name with a function over bytes; the test collects that directory's files,
// reads each one and runs it, turning a standard exception into a failure.
struct FuzzCase {
  const char* name;  // the directory under fuzz/corpus and fuzz/regressions
  std::function<void(std::span<const std::uint8_t>)> run;
};

// Found by GoogleTest through argument-dependent lookup, so a case prints as its name.
void PrintTo(const FuzzCase& fuzzCase, std::ostream* out) { *out << fuzzCase.name; }

std::vector<fs::path> Inputs(const std::string& name) {
  std::vector<fs::path> inputs;
  for (const char* kind : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(FUZZ_DIR) / kind / name;
    // A case may lack either directory, for instance while it has no regressions.
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (entry.is_regular_file() && entry.path().filename() != ".gitkeep") {
        inputs.push_back(entry.path());
      }
    }
  }
  // Directory iteration has no specified order; sorting keeps runs and failure lists repeatable.
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

std::vector<std::uint8_t> Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzReplay : public ::testing::TestWithParam<FuzzCase> {};

TEST_P(FuzzReplay, EveryKeptInputRunsThrough) {
  const std::vector<fs::path> inputs = Inputs(GetParam().name);
  // Without this, a case with no files would pass without running anything.
  ASSERT_FALSE(inputs.empty()) << "no seed corpus for " << GetParam().name;
  for (const fs::path& input : inputs) {
    const std::vector<std::uint8_t> bytes = Read(input);
    // Caught per input, so one failing file does not keep the rest from running.
    try {
      GetParam().run(bytes);
    } catch (const std::exception& error) {
      ADD_FAILURE() << input << ": " << error.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FuzzReplay,
                         ::testing::Values(FuzzCase{"server_request", fuzzing::RunServerRequests},
                                           FuzzCase{"record_set", fuzzing::RunRecordSetOperations}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
