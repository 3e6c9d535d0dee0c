#pragma once

// What platform_data offers the programs and modules that link it. The library is
// built with hidden visibility, so everything not marked stays inside it.
#define PLATFORM_DATA_EXPORT __attribute__((visibility("default")))
