// A module whose window never opens: ShowUserIdea answers 0.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::uint32_t ShowUserIdea(std::uint32_t) {
  return 0;
}
