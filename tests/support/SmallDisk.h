#pragma once

#include <cstddef>
#include <filesystem>

namespace test_support {

// Gives the calling process a mount namespace of its own, with a tmpfs of
// `bytes` at `folder` (which must exist): as root directly, otherwise in a
// user namespace of its own, where the process is root. The process must have
// one thread (a forked child, or a program before it starts any). False when
// neither is allowed.
bool MountSmallDisk(const std::filesystem::path& folder, std::size_t bytes);

// Writes a file "filler" into `folder` until its disk has no room left.
void FillDisk(const std::filesystem::path& folder);

}  // namespace test_support
