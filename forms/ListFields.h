#pragma once

#include <QString>
#include <string_view>

#include "protocol/ListShape.h"

namespace useridea {

// A list column's name as the data-aware controls and the grid take it.
inline QString FieldName(std::string_view name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}
inline QString FieldName(protocol::feedback_list::Column column) {
  return FieldName(protocol::Name(column));
}
inline QString FieldName(protocol::region_list::Column column) {
  return FieldName(protocol::Name(column));
}

}  // namespace useridea
