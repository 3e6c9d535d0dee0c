#pragma once

#include <cstddef>
#include <vector>

#include "platform/data/DataPacket.h"

namespace bench {

// A packet of `source`'s columns holding the rows `rows` names, in that order.
vcl::DataPacketPtr CopyRows(const vcl::DataPacket& source, const std::vector<std::size_t>& rows);

}  // namespace bench
