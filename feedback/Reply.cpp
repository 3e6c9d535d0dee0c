#include "feedback/Reply.h"

#include "feedback/ParameterText.h"

namespace feedback {

std::string ReplyGreeting(std::string_view nickname) {
  std::string greeting = "尊敬的【";
  greeting += nickname;
  greeting += "】：";
  greeting += "您好，";
  return greeting;
}

std::string ProfileParameters(std::string_view callerNo, std::string_view workerNo) {
  return JoinParameters({{"手机号码", callerNo}, {"操作员工号", workerNo}});
}

bool IsProfileFailure(std::string_view firstColumnText) { return firstColumnText == "执行失败"; }

std::string ReplyParameters(std::string_view reply, std::string_view cityId,
                            std::string_view workerNo, std::string_view entryId) {
  return JoinParameters({{kReplyValueName, reply},
                         {"发布区域", cityId},
                         {"操作员工号", workerNo},
                         {"记录编号", entryId}});
}

std::string DeleteParameters(std::string_view entryId) {
  return JoinParameters({{"记录编号", entryId}});
}

}  // namespace feedback
