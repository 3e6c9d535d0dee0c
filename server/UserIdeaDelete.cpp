/*
 * Deletes one entry by its id, sending the store the version that request.listed holds for it
 * along with the session's worker.
 */
#include <string>
#include <vector>

#include "protocol/RequestProtocol.h"
#include "server/ChangeRefusal.h"
#include "server/FieldValues.h"
#include "server/Handlers.h"
#include "server/ParameterText.h"
#include "server/store/EntryChanges.h"

namespace server {

// The whole parameter text is the entry id.
void DeleteUserIdea(const Request& request, EntryChanges& changes) {
  const std::vector<std::string> fields = SplitParameters(request.parameters);
  RequireFieldCount(request.flag, fields, protocol::kDeleteValueCount);
  const std::int64_t id = ParseEntryId(fields[protocol::kDeleteEntryId]);
  const std::int64_t version = RequireListed(request.listed, id);
  RequireApplied(changes.Delete({id, version, request.workerNo}), id);
  // Reached only if RequireApplied did not throw, so a refused delete leaves the entry listed with
  // its version.
  request.listed.Forget(id);
}

}  // namespace server
