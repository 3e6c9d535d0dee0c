#pragma once

#include <cstdint>

#include "platform/data/DataPacket.h"
#include "server/ListedVersions.h"
#include "server/store/Store.h"

namespace server {

// A packet in the columns of protocol::feedback_list, to fill from a store.
vcl::DataPacketBuilder EntryPacketBuilder();

// Copies each row's cells once, from the store's buffers into the packet,
// in the order of protocol::feedback_list; with `listed`, notes each row's
// version as the one its operator is shown.
class EntryPacketSink final : public EntrySink {
 public:
  EntryPacketSink(vcl::DataPacketBuilder& packet, ListedVersions* listed)
      : packet_(packet), listed_(listed) {}
  void Add(const EntryRow& row) override;
  // The version of the row added last.
  std::int64_t LastVersion() const { return lastVersion_; }

 private:
  vcl::DataPacketBuilder& packet_;
  ListedVersions* listed_;
  std::int64_t lastVersion_ = 0;
};

}  // namespace server
