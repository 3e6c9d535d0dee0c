#pragma once

#include <string_view>

#include "platform/data/Variant.h"

namespace feedback {

// The five-element array the work-order module is run with.
vcl::Variant WorkOrderArray(std::string_view message);

}  // namespace feedback
