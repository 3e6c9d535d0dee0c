#pragma once

#include <chrono>
#include <string_view>

#include "platform/data/Variant.h"

namespace server {

class ListedVersions;
class Directory;
class EntryChanges;
class EntryList;
class LiveDesk;
class TemplateBook;

// One request of a session, as a handler receives it. The roles of the store
// the handler uses come beside it, each handler taking only its own.
struct Request {
  ListedVersions& listed;     // the session's listed versions
  std::string_view workerNo;  // the session's
  std::string_view flag;
  std::string_view parameters;
  // How long after a delete its worker may undo it, where the store keeps
  // no window of its own.
  std::chrono::seconds undoWindow{};
};

// One handler per server flag, named above it; each checks its own values.

// "USER_IDEA_QUERY"
vcl::Variant QueryUserIdeas(const Request& request, EntryList& entries, LiveDesk& desk);
// "USER_IDEA_CITY_QUERY"
vcl::Variant QueryRegions(const Request& request, Directory& directory);
// "USER_IDEA_CALLER_MESSAGES"
vcl::Variant QueryCallerMessages(const Request& request, EntryList& entries);
// "USER_IDEA_REPLY_HISTORY"
vcl::Variant QueryReplyHistory(const Request& request, EntryList& entries);
// "USER_IDEA_UPDATE"
void UpdateUserIdea(const Request& request, Directory& directory, EntryChanges& changes);
// "USER_IDEA_DELETE"
void DeleteUserIdea(const Request& request, EntryChanges& changes);
// "USER_IDEA_NEWEST"
vcl::Variant QueryNewestEntry(const Request& request, EntryChanges& changes);
// "USER_IDEA_UNDO_DELETE"
void UndoDeleteUserIdea(const Request& request, EntryChanges& changes);
// The reply templates, protocol/ReplyTemplates.h: "USER_IDEA_TEMPLATE_QUERY",
// "USER_IDEA_TEMPLATE_SAVE", "USER_IDEA_TEMPLATE_DELETE".
vcl::Variant QueryReplyTemplates(const Request& request, TemplateBook& templates);
void SaveReplyTemplate(const Request& request, TemplateBook& templates);
void DeleteReplyTemplate(const Request& request, TemplateBook& templates);
// "USER_IDEA_CLAIM"
vcl::Variant ClaimUserIdea(const Request& request, LiveDesk& desk);
// "USER_IDEA_CLAIM_END"
void EndClaimUserIdea(const Request& request, LiveDesk& desk);
// "USER_IDEA_CHANGES"
vcl::Variant UserIdeaChanges(const Request& request, LiveDesk& desk, EntryList& entries);

}  // namespace server
