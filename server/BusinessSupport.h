#pragma once

#include <string_view>

#include "platform/data/Variant.h"

namespace server {

class Directory;

// The business-support request for a subscriber's profile; the parameter text
// is "<callerno>~<worker number>". The answer is an array: 0 the status ("0"
// found, "-1" not found), 1 a note for the operator, 2 empty, 3 the profile
// packet with columns c0 name, c2 customer level, c3 sex, c19 brand, c21
// county, c22 home city, in that order. An unknown number gives one row whose
// c0 is the failure marker and whose other columns are empty.
vcl::Variant LookUpProfile(Directory& directory, std::string_view sessionWorker,
                           std::string_view system, std::string_view requestCode,
                           std::string_view parameters);

}  // namespace server
