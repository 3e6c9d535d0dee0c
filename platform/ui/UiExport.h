#pragma once

// What platform_ui offers the programs and modules that link it. The library is
// built with hidden visibility, so everything not marked stays inside it.
#define PLATFORM_UI_EXPORT __attribute__((visibility("default")))
