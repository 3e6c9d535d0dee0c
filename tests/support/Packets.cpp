/*
 * Builds the data packets that tests hand out in place of server answers. Sample functions make
 * plain rows, and packet functions turn rows into cells by position, so values must be added in
 * column order and each row closed with EndRow. The feedback and region columns come from the
 * shared protocol shape.
 */
#include "tests/support/Packets.h"

#include <cstdio>

#include "platform/data/TextRules.h"
#include "protocol/ListShape.h"

namespace testing_host {

using vcl::ColumnDef;
using vcl::FieldType;

std::vector<ColumnDef> FeedbackColumns() {
  return protocol::PacketColumns<ColumnDef>(protocol::feedback_list::kColumns);
}

vcl::DataPacketPtr FeedbackPacket(const std::vector<Entry>& entries) {
  vcl::DataPacketBuilder b(FeedbackColumns());
  const std::string savedFormat = vcl::FormatSettings().ShortDateFormat;
  // StrToDateTime reads this process-wide setting, and entries are written as yyyy-MM-dd. The
  // caller's format is put back after the loop, so a test that uses another one keeps it.
  vcl::FormatSettings().ShortDateFormat = "yyyy-MM-dd";
  for (const Entry& e : entries) {
    b.AddDateTime(vcl::StrToDateTime(e.logdate))
        .AddText(e.callerno)
        .AddNumber(e.id)
        .AddText(e.ques)
        .AddText(e.answ)
        .AddText(e.cityid)
        .AddText(e.nickname)
        .AddText(e.cityname)
        .AddText(e.cityids)
        .AddText(e.staffno);
    b.EndRow();
  }
  vcl::FormatSettings().ShortDateFormat = savedFormat;
  return b.Build();
}

std::vector<Entry> SampleEntries(int count) {
  std::vector<Entry> entries;
  for (int i = 1; i <= count; ++i) {
    char date[32];
    // Day and minute wrap around: entry 1 gets 2026-12-02 10:01:00, entry 20 gets day 01, and
    // entry 61 has the same time as entry 1.
    std::snprintf(date, sizeof date, "2026-12-%02d 10:%02d:00", 1 + (i % 20), i % 60);
    char number[16];
    std::snprintf(number, sizeof number, "138%08d", i);
    char region[4];
    // Cycles through 01 to 13: entry 1 gets 02, entry 12 gets 13 and entry 13 gets 01.
    std::snprintf(region, sizeof region, "%02d", 1 + (i % 13));
    entries.push_back({date, number, static_cast<double>(100 + i), "留言" + std::to_string(i), "",
                       "", "用户" + std::to_string(i), "城市" + std::to_string(i), region, ""});
  }
  return entries;
}

vcl::DataPacketPtr RegionPacket(const std::vector<Region>& regions) {
  vcl::DataPacketBuilder b(protocol::PacketColumns<ColumnDef>(protocol::region_list::kColumns));
  for (const Region& r : regions) {
    b.AddText(r.cityid).AddText(r.cityname);
    b.EndRow();
  }
  return b.Build();
}

std::vector<Region> SampleRegions() {
  std::vector<Region> regions;
  for (int i = 1; i <= 13; ++i) {
    char id[4];
    std::snprintf(id, sizeof id, "%02d", i);
    regions.push_back({id, std::string("地区") + id});
  }
  regions.push_back({"99", "全省"});
  return regions;
}

vcl::DataPacketPtr PacketOf(const std::vector<ColumnDef>& columns, int rows) {
  vcl::DataPacketBuilder b(columns);
  for (int row = 1; row <= rows; ++row) {
    for (const ColumnDef& column : columns) {
      // Each column must add exactly one value, so a new field type needs a case here or its rows
      // come up one value short.
      switch (column.type) {
        case FieldType::String:
        case FieldType::Memo:
          b.AddText("值" + std::to_string(row));
          break;
        case FieldType::Integer:
          b.AddInteger(row);
          break;
        case FieldType::Float:
        case FieldType::DateTime:
          b.AddNumber(row);
          break;
        case FieldType::Boolean:
          b.AddBoolean(true);
          break;
      }
    }
    b.EndRow();
  }
  return b.Build();
}

vcl::DataPacketPtr ProfilePacket(const std::string& first) {
  std::vector<ColumnDef> columns;
  for (int i = 0; i <= 22; ++i) {
    columns.push_back({"c" + std::to_string(i), FieldType::String, 40});
  }
  vcl::DataPacketBuilder b(columns);
  b.AddText(first);
  // Starts at 1 because c0 already holds the caller's text; 23 columns need 23 values.
  for (int i = 1; i <= 22; ++i) {
    b.AddText("值" + std::to_string(i));
  }
  b.EndRow();
  return b.Build();
}

}  // namespace testing_host
