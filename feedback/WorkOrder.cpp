/*
 * Packs the message as the fourth of five text elements, the others being fixed.
 */
#include "feedback/WorkOrder.h"

#include <string>

namespace feedback {

vcl::Variant WorkOrderArray(std::string_view message) {
  return vcl::Variant::Array({vcl::Variant("4"), vcl::Variant("00"), vcl::Variant("CUR"),
                              vcl::Variant(std::string(message)), vcl::Variant("工单生成")});
}

}  // namespace feedback
