/*
 * Turns store rows into the feedback list's packet: the builder fixes the columns, and the sink
 * appends cells by position, so the calls in Add must keep the order of protocol::feedback_list.
 */
#include "server/EntryPacket.h"

#include <optional>
#include <string_view>

#include "protocol/ListShape.h"

namespace server {

namespace {

// A missing text becomes a null cell, which keeps it distinct from an empty one.
void AddTextOrNull(vcl::DataPacketBuilder& packet, std::optional<std::string_view> text) {
  if (text) {
    packet.AddText(*text);
  } else {
    packet.AddNull();
  }
}

}  // namespace

vcl::DataPacketBuilder EntryPacketBuilder() {
  return vcl::DataPacketBuilder(
      protocol::PacketColumns<vcl::ColumnDef>(protocol::feedback_list::kColumns));
}

void EntryPacketSink::Add(const EntryRow& row) {
  packet_.AddDateTime(row.logdate);
  AddTextOrNull(packet_, row.callerno);
  packet_.AddNumber(static_cast<double>(row.id));
  AddTextOrNull(packet_, row.ques);
  AddTextOrNull(packet_, row.answ);
  AddTextOrNull(packet_, row.cityid);
  AddTextOrNull(packet_, row.nickname);
  AddTextOrNull(packet_, row.homeCityName);
  AddTextOrNull(packet_, row.homeCityId);
  AddTextOrNull(packet_, row.staffno);
  packet_.EndRow();
  // Null when the caller updates the list itself, as QueryNewestEntry does from LastVersion().
  if (listed_ != nullptr) listed_->Add(row.id, row.version);
  lastVersion_ = row.version;
}

}  // namespace server
