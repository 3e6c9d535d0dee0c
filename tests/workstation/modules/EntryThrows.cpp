// A module that lets an exception escape its entry point.
#include <cstdint>
#include <stdexcept>

extern "C" __attribute__((visibility("default"))) std::uint32_t ShowUserIdea(std::uint32_t) {
  throw std::runtime_error("模块内部错误");
}
