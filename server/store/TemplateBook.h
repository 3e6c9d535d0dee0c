#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// A reply template (常用回复): the centre's, shared by every operator, or
// one operator's own (`owner` their worker number).
struct ReplyTemplate {
  std::int64_t id = 0;
  std::optional<std::string> owner;
  std::string title, text;
};

// The templates one operator may use, with their name for the fills.
struct TemplateList {
  std::string workerName;
  std::vector<ReplyTemplate> templates;  // shared ones first, each oldest first
};

// The reply templates as an operator uses them: the centre's and their own.
class TemplateBook {
 public:
  // The shared templates and `workerNo`'s own.
  virtual TemplateList ReplyTemplates(std::string_view workerNo) = 0;
  // Adds one of `workerNo`'s own templates; its id.
  virtual std::int64_t AddOwnTemplate(std::string_view workerNo, std::string_view title,
                                      std::string_view text) = 0;
  // Removes one of `workerNo`'s own templates; false when they have none
  // with that id (a shared template is never theirs to remove).
  virtual bool RemoveOwnTemplate(std::string_view workerNo, std::int64_t id) = 0;

 protected:
  ~TemplateBook() = default;
};

}  // namespace server
