#pragma once

#include <string>
#include <vector>

#include "platform/data/DataPacket.h"

namespace testing_host {

// One feedback entry as the server sends it.
struct Entry {
  std::string logdate;  // "yyyy-MM-dd hh:mm:ss"
  std::string callerno;
  double id = 0;
  std::string ques;
  std::string answ;
  std::string cityid;
  std::string nickname;
  std::string cityname;
  std::string cityids;
  std::string staffno;
};

// The feedback list's columns as the server sends them.
std::vector<vcl::ColumnDef> FeedbackColumns();
vcl::DataPacketPtr FeedbackPacket(const std::vector<Entry>& entries);
// Entries 1..count with distinct ids, numbers and nicknames, none answered.
std::vector<Entry> SampleEntries(int count);

struct Region {
  std::string cityid;
  std::string cityname;
};
vcl::DataPacketPtr RegionPacket(const std::vector<Region>& regions);
// "01".."13" named 地区01..地区13, then "99" 全省.
std::vector<Region> SampleRegions();

// A packet with these columns and `rows` rows of plain values by column kind:
// "值<row>" for text, the row number for numbers and dates, true for booleans.
vcl::DataPacketPtr PacketOf(const std::vector<vcl::ColumnDef>& columns, int rows);

// A profile packet with the columns c0 .. c22 in one row; `first` goes into c0.
vcl::DataPacketPtr ProfilePacket(const std::string& first);

}  // namespace testing_host
