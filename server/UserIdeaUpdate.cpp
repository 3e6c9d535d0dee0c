/*
 * Stores an operator's reply to one entry, with an optional publishing region. The values are
 * checked first, then the version listed for the entry is looked up, and only then is the change
 * made, so a refusal on the way leaves the entry unchanged.
 */
#include <string>
#include <vector>

#include "protocol/RequestProtocol.h"
#include "server/ChangeRefusal.h"
#include "server/FeedbackServer.h"
#include "server/FieldValues.h"
#include "server/Handlers.h"
#include "server/ParameterText.h"
#include "server/ValueLimits.h"
#include "server/store/Directory.h"
#include "server/store/EntryChanges.h"

namespace server {

namespace {

// An empty region leaves the reply unpublished; any other must be a region.
void RequirePublishRegion(Directory& directory, std::string_view cityid) {
  if (cityid.empty()) return;
  // Checked before the lookup, so a region that is malformed or too long never reaches the
  // directory.
  RequireText("发布区域", cityid, kMaxRegionChars);
  if (!directory.RegionExists(cityid)) {
    throw RequestError("发布区域" + Quoted(cityid) + "不存在");
  }
}

}  // namespace

void UpdateUserIdea(const Request& request, Directory& directory, EntryChanges& changes) {
  using namespace protocol;
  const std::vector<std::string> fields = SplitParameters(request.parameters);
  RequireFieldCount(request.flag, fields, kUpdateValueCount);
  RequireSessionWorker(fields[kUpdateWorkerNo], request.workerNo);
  const std::int64_t id = ParseEntryId(fields[kUpdateEntryId]);
  RequireText("回复", fields[kReply], kMaxReplyChars);
  RequirePublishRegion(directory, fields[kRegion]);
  const std::int64_t version = RequireListed(request.listed, id);

  const ChangeOutcome outcome =
      changes.Reply({id, version, request.workerNo}, fields[kReply], fields[kRegion]);
  RequireApplied(outcome, id);
  // Later changes to this entry take their version from request.listed, so the one the reply
  // produced must replace the old one; a refused reply has thrown before this.
  request.listed.Update(id, outcome.version);
}

}  // namespace server
