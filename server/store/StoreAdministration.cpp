/*
 * Joins the ids of a refused bulk restore into one Chinese sentence, so 3 and 7 read "3、7".
 */
#include "server/store/StoreAdministration.h"

namespace server {

std::string TakenIdsMessage(const std::vector<std::int64_t>& ids) {
  std::string list;
  for (const std::int64_t id : ids) {
    if (!list.empty()) list += "、";
    list += std::to_string(id);
  }
  return "编号 " + list + " 已有留言，无法恢复；没有恢复任何留言，请先处理这些编号。";
}

}  // namespace server
