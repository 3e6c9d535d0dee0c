/*
 * Answers one operator's session by sending each request to a handler over the shared store. The
 * worker is settled once, at construction, and the handlers, the profile lookup and the work
 * orders then use that number rather than one the caller names. Query and update flags each have
 * their own table, and a flag missing from the table asked is refused before its parameters are
 * measured. The handlers share the session's listed versions, which a list fills and a later reply
 * or delete is checked against, so an entry must be listed before it is changed.
 */
#include "server/FeedbackServer.h"

#include <cstdio>
#include <span>

#include "protocol/DeskRequests.h"
#include "protocol/LiveProtocol.h"
#include "protocol/ReplyTemplates.h"
#include "protocol/RequestProtocol.h"
#include "server/BusinessSupport.h"
#include "server/Handlers.h"
#include "server/ValueLimits.h"

namespace server {

namespace {

constexpr const char* kDefaultWorker = "8001";

template <typename Handler>
struct Route {
  std::string_view flag;
  Handler* handle;
};

using OpenHandler = vcl::Variant(const Request&, Store&);
using UpdateHandler = void(const Request&, Store&);

// Hands a handler the roles of the store it takes, as its signature names them.
template <typename Result, typename... Roles>
Result Pass(Result (*handle)(const Request&, Roles&...), const Request& request, Store& store) {
  return handle(request, static_cast<Roles&>(store)...);
}
// Taking the handler as a template argument makes one plain function per handler, all of the same
// type, so handlers that need different roles fit in one constexpr table.
template <auto handle>
decltype(auto) Serve(const Request& request, Store& store) {
  return Pass(handle, request, store);
}

// Queries return a value and updates return nothing, so the tables stay apart: an update flag sent
// as a query finds no row here and is refused.
constexpr Route<OpenHandler> kOpenRoutes[] = {
    {protocol::kQueryFlag, Serve<QueryUserIdeas>},
    {protocol::kCityQueryFlag, Serve<QueryRegions>},
    {protocol::kNewestEntryFlag, Serve<QueryNewestEntry>},
    {protocol::kCallerMessagesFlag, Serve<QueryCallerMessages>},
    {protocol::kReplyHistoryFlag, Serve<QueryReplyHistory>},
    {protocol::kTemplateQueryFlag, Serve<QueryReplyTemplates>},
    {protocol::kClaimFlag, Serve<ClaimUserIdea>},
    {protocol::kChangesFlag, Serve<UserIdeaChanges>},
};
constexpr Route<UpdateHandler> kUpdateRoutes[] = {
    {protocol::kUpdateFlag, Serve<UpdateUserIdea>},
    {protocol::kDeleteFlag, Serve<DeleteUserIdea>},
    {protocol::kUndoDeleteFlag, Serve<UndoDeleteUserIdea>},
    {protocol::kTemplateSaveFlag, Serve<SaveReplyTemplate>},
    {protocol::kTemplateDeleteFlag, Serve<DeleteReplyTemplate>},
    {protocol::kEndClaimFlag, Serve<EndClaimUserIdea>},
};

// `kind` names the operation in the refusal ("查询", "更新").
template <typename Handler>
Handler* FindHandler(std::span<const Route<Handler>> routes, std::string_view flag,
                     const char* kind) {
  for (const Route<Handler>& route : routes) {
    if (route.flag == flag) return route.handle;
  }
  throw RequestError(std::string(kind) + "请求不支持服务标志" + Quoted(flag));
}

// A login decides the worker: with login "8002", naming "8003" is refused, while naming "8002" or
// nobody gives "8002". Only without a login does the named or default worker count, and it must
// then be an operator of the store.
std::string SessionWorker(OperatorIdentity& identity, const std::optional<std::string>& workerNo) {
  if (const std::optional<std::string> login = identity.LoginWorker()) {
    if (workerNo && *workerNo != *login) {
      throw LoginError("指定的工号" + Quoted(*workerNo) + "与登录身份的工号 " + *login +
                       " 不一致，无法登录");
    }
    return *login;
  }
  const std::string worker = workerNo.value_or(kDefaultWorker);
  if (!identity.IsKnownOperator(worker)) {
    throw LoginError("工号" + Quoted(worker) + "不是本库的操作员，无法登录");
  }
  return worker;
}

}  // namespace

FeedbackServer::FeedbackServer(Store& store, const std::optional<std::string>& workerNo)
    : store_(store), workerNo_(SessionWorker(store, workerNo)) {}

vcl::Variant FeedbackServer::OpenByServerFlag(const std::string& serverFlag,
                                              const std::string& parameters) {
  auto* handle = FindHandler<OpenHandler>(kOpenRoutes, serverFlag, "查询");
  RequireParameterSize(serverFlag, parameters);
  // The request holds views of the worker number and of the caller's strings, so it is good only
  // while this call runs; a handler must copy what it keeps.
  return handle({listed_, workerNo_, serverFlag, parameters, undoWindow_}, store_);
}

void FeedbackServer::UpdateByServerFlag(const std::string& serverFlag,
                                        const std::string& parameters) {
  auto* handle = FindHandler<UpdateHandler>(kUpdateRoutes, serverFlag, "更新");
  RequireParameterSize(serverFlag, parameters);
  handle({listed_, workerNo_, serverFlag, parameters, undoWindow_}, store_);
}

vcl::Variant FeedbackServer::SPShouLi(const std::string& system, const std::string& requestCode,
                                      const std::string& parameters) {
  // This request has no server flag, so the system name takes its place in the size check.
  RequireParameterSize(system, parameters);
  return LookUpProfile(store_, workerNo_, system, requestCode, parameters);
}

void FeedbackServer::ForgetList() {
  listed_.StartList();
  store_.ReleaseMemory();
}

std::optional<std::string> FeedbackServer::TakeNotice() { return store_.TakeNotice(); }
std::unique_ptr<ChangeSignal> FeedbackServer::WatchChanges() { return store_.WatchChanges(); }

namespace {

// Now by the server's clock, as a work order's moment is kept.
std::string NowText() {
  const vcl::TDateTime::Parts now = vcl::Now().Decode();
  char created[32];
  // Zero padding gives every field a fixed width, so seven minutes past nine is written "09:07:00"
  // and the texts sort in time order.
  std::snprintf(created, sizeof created, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month,
                now.day, now.hour, now.minute, now.second);
  return created;
}

}  // namespace

// The order is the session's worker's, made now by the server's clock (a
// shared store's by the database's), whatever the caller says.
void FeedbackServer::RecordWorkOrder(WorkOrder order) {
  order.workerNo = workerNo_;
  order.createdAt = NowText();
  store_.RecordWorkOrder(order);
}

// The form's order likewise, its values within the lengths a shared store
// holds them to.
std::int64_t FeedbackServer::FileWorkOrder(WorkOrder order) {
  // Every length is checked before the order is stamped or stored, so a refused form leaves
  // nothing behind.
  RequireText("手机号码", order.callerNo, kMaxCallerNoChars);
  RequireText("工单留言", order.message, kMaxReplyChars);
  RequireText("工单类别", order.category, kMaxWorkOrderFieldChars);
  RequireText("紧急程度", order.urgency, kMaxWorkOrderFieldChars);
  RequireText("工单描述", order.description, kMaxReplyChars);
  order.workerNo = workerNo_;
  order.createdAt = NowText();
  // Overwrites whatever state the caller filled in, so a filed order starts open.
  order.state = std::string(kWorkOrderOpen);
  return store_.FileWorkOrder(order);
}

std::vector<WorkOrder> FeedbackServer::WorkOrders() { return store_.WorkOrders(workerNo_); }

}  // namespace server
