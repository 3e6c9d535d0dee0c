#pragma once

#include <cstdint>

// The module's one export: opens the feedback window inside the host's main
// window, or brings the open one forward. Returns the window's handle, or 0
// when it could not be created or shown.
extern "C" __attribute__((visibility("default"))) std::uint32_t ShowUserIdea(
    std::uint32_t AppHandle);
