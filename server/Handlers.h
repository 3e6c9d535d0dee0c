#pragma once

#include <chrono>
#include <string_view>

#include "platform/data/Variant.h"

namespace server {

class ListedVersions;
class Store;

// One request of a session, as a handler receives it.
struct Request {
  Store& store;
  ListedVersions& listed;     // the session's listed versions
  std::string_view workerNo;  // the session's
  std::string_view flag;
  std::string_view parameters;
  // How long after a delete its worker may undo it, where the store keeps
  // no window of its own.
  std::chrono::seconds undoWindow{};
};

// One handler per server flag; each checks its own values.
vcl::Variant QueryUserIdeas(const Request& request);       // "USER_IDEA_QUERY"
vcl::Variant QueryRegions(const Request& request);         // "USER_IDEA_CITY_QUERY"
vcl::Variant QueryCallerMessages(const Request& request);  // "USER_IDEA_CALLER_MESSAGES"
vcl::Variant QueryReplyHistory(const Request& request);    // "USER_IDEA_REPLY_HISTORY"
void UpdateUserIdea(const Request& request);               // "USER_IDEA_UPDATE"
void DeleteUserIdea(const Request& request);               // "USER_IDEA_DELETE"
vcl::Variant QueryNewestEntry(const Request& request);     // "USER_IDEA_NEWEST"
void UndoDeleteUserIdea(const Request& request);           // "USER_IDEA_UNDO_DELETE"
// The reply templates, protocol/ReplyTemplates.h.
vcl::Variant QueryReplyTemplates(const Request& request);  // "USER_IDEA_TEMPLATE_QUERY"
void SaveReplyTemplate(const Request& request);            // "USER_IDEA_TEMPLATE_SAVE"
void DeleteReplyTemplate(const Request& request);          // "USER_IDEA_TEMPLATE_DELETE"
vcl::Variant ClaimUserIdea(const Request& request);        // "USER_IDEA_CLAIM"
void EndClaimUserIdea(const Request& request);             // "USER_IDEA_CLAIM_END"
vcl::Variant UserIdeaChanges(const Request& request);      // "USER_IDEA_CHANGES"

}  // namespace server
