/*
 * Replaces the current application, for one object's lifetime, with one that collects error and
 * message texts in vectors, and builds data packets in which each column is a String field.
 */
#include "tests/ui/UiTestSupport.h"

namespace uitest {

RecordingApplication::RecordingApplication() : previous_(vcl::Application()) {
  // Both handlers capture this, so the object must stay where it was built.
  app_.SetErrorDisplay([this](const std::string& message) { errors_.push_back(message); });
  app_.SetMessageDisplay([this](const std::string& message) { messages_.push_back(message); });
  vcl::SetApplication(&app_);
}

RecordingApplication::~RecordingApplication() { vcl::SetApplication(previous_); }

vcl::DataPacketPtr TextPacket(const std::vector<std::string>& columns,
                              const std::vector<std::vector<std::string>>& rows) {
  std::vector<vcl::ColumnDef> defs;
  for (const std::string& name : columns) defs.push_back({name, vcl::FieldType::String, 40});
  vcl::DataPacketBuilder builder(std::move(defs));
  for (const auto& row : rows) {
    for (const std::string& value : row) builder.AddText(value);
    builder.EndRow();
  }
  return builder.Build();
}

}  // namespace uitest
