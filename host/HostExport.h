#pragma once

// What zebhost offers the programs and modules that link it. The library is
// built with hidden visibility, so everything not marked stays inside it.
#define ZEBHOST_EXPORT __attribute__((visibility("default")))
