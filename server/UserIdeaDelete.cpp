#include <string>
#include <vector>

#include "server/EntryChange.h"
#include "server/FieldValues.h"
#include "server/Handlers.h"
#include "server/ParameterText.h"
#include "server/Statement.h"

namespace server {

// The whole parameter text is the entry id.
void DeleteUserIdea(const Request& request) {
  const std::vector<std::string> fields = SplitParameters(request.parameters);
  RequireFieldCount(request.flag, fields, 1);
  const std::int64_t id = ParseEntryId(fields[0]);
  Statement remove(request.db, "DELETE FROM user_idea WHERE id = :id");
  remove.Bind(":id", id).Run();
  RequireEntryChanged(request.db, id);
}

}  // namespace server
