#include "server/FeedbackServer.h"

#include <span>

#include "server/BusinessSupport.h"
#include "server/Handlers.h"
#include "server/Operators.h"
#include "server/Store.h"
#include "server/WorkOrders.h"

namespace server {

namespace {

template <typename Handler>
struct Route {
  std::string_view flag;
  Handler* handle;
};

using OpenHandler = vcl::Variant(const Request&);
using UpdateHandler = void(const Request&);

constexpr Route<OpenHandler> kOpenRoutes[] = {
    {kUserIdeaQueryFlag, QueryUserIdeas},
    {kRegionQueryFlag, QueryRegions},
};
constexpr Route<UpdateHandler> kUpdateRoutes[] = {
    {kUserIdeaUpdateFlag, UpdateUserIdea},
    {kUserIdeaDeleteFlag, DeleteUserIdea},
};

// `kind` names the operation in the refusal ("查询", "更新").
template <typename Handler>
Handler* FindHandler(std::span<const Route<Handler>> routes, std::string_view flag,
                     const char* kind) {
  for (const Route<Handler>& route : routes) {
    if (route.flag == flag) return route.handle;
  }
  throw RequestError(std::string(kind) + "请求不支持服务标志“" + std::string(flag) + "”");
}

}  // namespace

FeedbackServer::FeedbackServer(Store& store) : store_(store) {}

vcl::Variant FeedbackServer::OpenByServerFlag(const std::string& workerNo,
                                              const std::string& serverFlag,
                                              const std::string& parameters) {
  RequireKnownOperator(store_.Handle(), workerNo);
  auto* handle = FindHandler<OpenHandler>(kOpenRoutes, serverFlag, "查询");
  return handle({store_.Handle(), workerNo, serverFlag, parameters});
}

void FeedbackServer::UpdateByServerFlag(const std::string& workerNo, const std::string& serverFlag,
                                        const std::string& parameters) {
  RequireKnownOperator(store_.Handle(), workerNo);
  auto* handle = FindHandler<UpdateHandler>(kUpdateRoutes, serverFlag, "更新");
  handle({store_.Handle(), workerNo, serverFlag, parameters});
}

vcl::Variant FeedbackServer::SPShouLi(const std::string& workerNo, const std::string& system,
                                      const std::string& requestCode,
                                      const std::string& parameters) {
  RequireKnownOperator(store_.Handle(), workerNo);
  return LookUpProfile(store_.Handle(), workerNo, system, requestCode, parameters);
}

bool FeedbackServer::IsKnownWorker(const std::string& workerNo) const {
  return IsKnownOperator(store_.Handle(), workerNo);
}

void FeedbackServer::RecordWorkOrder(const WorkOrder& order) {
  RequireKnownOperator(store_.Handle(), order.workerNo);
  InsertWorkOrder(store_.Handle(), order);
}

std::vector<WorkOrder> FeedbackServer::WorkOrders() const {
  return LoadWorkOrders(store_.Handle());
}

}  // namespace server
