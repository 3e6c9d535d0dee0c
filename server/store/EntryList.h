#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DateTime.h"

namespace server {

// The filters of one feedback query; an absent value filters nothing.
struct EntryFilter {
  std::optional<std::string> phone;
  vcl::TDateTime begin;  // both ends included, to the second
  vcl::TDateTime end;
  bool notReplied = false;  // no reply, or a reply of blanks only
  std::optional<std::string> staffNo;
  std::optional<std::string> homeCity;  // the subscriber's home region
  // Only entries whose last change (LiveDesk::LatestChange) is after this one.
  std::optional<std::int64_t> changedSince;
};

// One listed entry. The texts point into the store's own buffers and are
// valid only while the sink handles the row; a NULL is an empty optional.
struct EntryRow {
  vcl::TDateTime logdate;
  std::int64_t id = 0;
  std::int64_t version = 0;
  std::optional<std::string_view> callerno, ques, answ, cityid, nickname;
  std::optional<std::string_view> homeCityName;  // name of the subscriber's home region
  std::optional<std::string_view> homeCityId;
  std::optional<std::string_view> staffno;
};

// Receives the rows of a query, in the list's order.
class EntrySink {
 public:
  virtual void Add(const EntryRow& row) = 0;

 protected:
  ~EntrySink() = default;
};

// One message of a subscriber, with its reply when it has one.
struct CallerMessage {
  std::int64_t id = 0;
  vcl::TDateTime logdate;
  std::string ques;
  std::optional<std::string> answ, staffno;
  std::optional<vcl::TDateTime> answdate;
};

// One accepted reply of an entry.
struct ReplyRecord {
  std::string answ, cityid, staffno;
  vcl::TDateTime repliedAt;
};

// The entries as an operator reads them: the list, a subscriber's messages,
// an entry's replies.
class EntryList {
 public:
  // Entries in the list's order: newest first, then by id.
  virtual void ListEntries(const EntryFilter& filter, EntrySink& sink) = 0;
  // Every entry of the number in the list's order: newest first, then by id.
  virtual std::vector<CallerMessage> CallerMessages(std::string_view callerno) = 0;
  // Every reply the entry was given, oldest first.
  virtual std::vector<ReplyRecord> EntryReplies(std::int64_t id) = 0;

 protected:
  ~EntryList() = default;
};

}  // namespace server
