// A module whose entry point lacks C linkage: its symbol is mangled, so the
// host finds no "ShowUserIdea".
#include <cstdint>

__attribute__((visibility("default"))) std::uint32_t ShowUserIdea(std::uint32_t appHandle) {
  return appHandle;
}
