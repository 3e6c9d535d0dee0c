#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/DataPacket.h"
#include "platform/ui/Application.h"

namespace uitest {

// For the life of one test, the current application is one whose error and
// message displays record what they are given.
class RecordingApplication {
 public:
  RecordingApplication();
  ~RecordingApplication();
  RecordingApplication(const RecordingApplication&) = delete;
  RecordingApplication& operator=(const RecordingApplication&) = delete;

  vcl::TApplication& App() { return app_; }
  const std::vector<std::string>& Errors() const { return errors_; }
  const std::vector<std::string>& Messages() const { return messages_; }

 private:
  vcl::TApplication* previous_;
  vcl::TApplication app_;
  std::vector<std::string> errors_;
  std::vector<std::string> messages_;
};

// A packet whose columns all hold text, one inner vector per row.
vcl::DataPacketPtr TextPacket(const std::vector<std::string>& columns,
                              const std::vector<std::vector<std::string>>& rows);

// Test names for a table of cases that each carry a `name`.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
    return param.param.name;
  }
};

}  // namespace uitest
