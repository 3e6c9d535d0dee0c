/*
 * Keeps named text fields in a list that is searched from the front by exact, case-sensitive name,
 * so a name occurs at most once and the list keeps its order.
 */
#include "workstation/CommonInfo.h"

#include <algorithm>

namespace workstation {

void CommonInfo::Clear() { fields_.clear(); }

void CommonInfo::Set(const QString& name, const QString& value) {
  const auto field = std::find_if(fields_.begin(), fields_.end(),
                                  [&name](const auto& entry) { return entry.first == name; });
  if (field != fields_.end()) {
    field->second = value;
  } else {
    fields_.append({name, value});
  }
}

// A field set to an empty text reads the same here as one never set.
QString CommonInfo::Value(const QString& name) const {
  const auto field = std::find_if(fields_.cbegin(), fields_.cend(),
                                  [&name](const auto& entry) { return entry.first == name; });
  return field != fields_.cend() ? field->second : QString();
}

}  // namespace workstation
