#include "protocol/DeskRequests.h"

#include <string>
#include <vector>

#include "server/ChangeRefusal.h"
#include "server/EntryPacket.h"
#include "server/FeedbackServer.h"
#include "server/FieldValues.h"
#include "server/Handlers.h"
#include "server/ParameterText.h"
#include "server/store/EntryChanges.h"

namespace server {

// The entry's row as the store holds it now; the session's listed version
// becomes that one, so a reply sent after it changes what the operator saw.
vcl::Variant QueryNewestEntry(const Request& request, EntryChanges& changes) {
  const std::vector<std::string> fields = SplitParameters(request.parameters);
  RequireFieldCount(request.flag, fields, protocol::kNewestEntryValueCount);
  const std::int64_t id = ParseEntryId(fields[protocol::kNewestEntryId]);
  RequireListed(request.listed, id);
  vcl::DataPacketBuilder packet = EntryPacketBuilder();
  EntryPacketSink sink(packet, nullptr);
  if (changes.NewestEntry(id, sink)) {
    request.listed.Update(id, sink.LastVersion());
  } else {
    request.listed.Forget(id);
  }
  return packet.Build();
}

void UndoDeleteUserIdea(const Request& request, EntryChanges& changes) {
  const std::vector<std::string> fields = SplitParameters(request.parameters);
  RequireFieldCount(request.flag, fields, protocol::kUndoDeleteValueCount);
  const std::int64_t id = ParseEntryId(fields[protocol::kUndoEntryId]);
  RequireUndone(changes.UndoDelete(id, request.workerNo, request.undoWindow), id);
}

}  // namespace server
