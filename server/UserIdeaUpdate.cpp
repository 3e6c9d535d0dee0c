#include <string>
#include <vector>

#include "platform/data/DateTime.h"
#include "server/EntryChange.h"
#include "server/FeedbackServer.h"
#include "server/FieldValues.h"
#include "server/Handlers.h"
#include "server/IsoDateTime.h"
#include "server/ParameterText.h"
#include "server/Statement.h"

namespace server {

namespace {

// The four values of "USER_IDEA_UPDATE", in order.
enum UpdateField : std::size_t { kReply, kRegion, kWorkerNo, kEntryId, kUpdateFieldCount };

// An empty region leaves the reply unpublished; any other must be a region.
void RequirePublishRegion(sqlite3* db, std::string_view cityid) {
  if (cityid.empty()) return;
  Statement find(db, "SELECT 1 FROM regions WHERE cityid = :cityid");
  if (!find.Bind(":cityid", cityid).Step()) {
    throw RequestError("发布区域“" + std::string(cityid) + "”不存在");
  }
}

}  // namespace

void UpdateUserIdea(const Request& request) {
  const std::vector<std::string> fields = SplitParameters(request.parameters);
  RequireFieldCount(request.flag, fields, kUpdateFieldCount);
  RequireSessionWorker(fields[kWorkerNo], request.workerNo);
  const std::int64_t id = ParseEntryId(fields[kEntryId]);
  RequirePublishRegion(request.db, fields[kRegion]);

  Statement update(request.db,
                   "UPDATE user_idea SET answ = :answ, cityid = :cityid, staffno = :staffno, "
                   "answdate = :answdate WHERE id = :id");
  update.Bind(":answ", fields[kReply])
      .Bind(":cityid", fields[kRegion])
      .Bind(":staffno", fields[kWorkerNo])
      .Bind(":answdate", ToIsoText(vcl::Now()))
      .Bind(":id", id)
      .Run();
  RequireEntryChanged(request.db, id);
}

}  // namespace server
