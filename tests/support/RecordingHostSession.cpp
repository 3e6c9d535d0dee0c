#include "tests/support/RecordingHostSession.h"

#include <gtest/gtest.h>

#include "platform/data/Errors.h"

namespace testing_host {

void RecordingHostSession::AnswerOpen(const std::string& flag, vcl::Variant data) {
  openAnswers_[flag] = [data](const std::string&) { return data; };
}

void RecordingHostSession::AnswerOpen(const std::string& flag, Answer answer) {
  openAnswers_[flag] = std::move(answer);
}

void RecordingHostSession::Fail(const std::string& flag, const std::string& message) {
  failures_[flag] = message;
}

void RecordingHostSession::StopFailing(const std::string& flag) { failures_.erase(flag); }

void RecordingHostSession::AnswerSPShouLi(vcl::Variant result) {
  spShouLiResult_ = std::move(result);
}

void RecordingHostSession::FailCallDll(const std::string& message) { callDllFailure_ = message; }

std::vector<Request> RecordingHostSession::RequestsOf(const std::string& operation) const {
  std::vector<Request> found;
  for (const Request& r : requests) {
    if (r.operation == operation) {
      found.push_back(r);
    }
  }
  return found;
}

void RecordingHostSession::ThrowIfFailing(const std::string& flag) const {
  if (auto it = failures_.find(flag); it != failures_.end()) {
    throw vcl::Exception(it->second);
  }
}

vcl::Variant RecordingHostSession::OpenByServerFlag(const std::string& serverFlag,
                                                    const std::string& parameters, int first,
                                                    int last) {
  requests.push_back({"OpenByServerFlag", serverFlag, parameters});
  openRanges.emplace_back(first, last);
  ThrowIfFailing(serverFlag);
  auto it = openAnswers_.find(serverFlag);
  if (it == openAnswers_.end()) {
    throw vcl::Exception("测试宿主没有为 " + serverFlag + " 准备数据");
  }
  return it->second(parameters);
}

void RecordingHostSession::UpdateByServerFlag(const std::string& serverFlag,
                                              const std::string& parameters) {
  requests.push_back({"UpdateByServerFlag", serverFlag, parameters});
  ThrowIfFailing(serverFlag);
  if (onUpdate) {
    onUpdate(serverFlag, parameters);
  }
}

vcl::Variant RecordingHostSession::SPShouLi(const std::string& system,
                                            const std::string& requestCode,
                                            const std::string& parameters) {
  requests.push_back({"SPShouLi", system + "/" + requestCode, parameters});
  ThrowIfFailing(system);
  return spShouLiResult_;
}

std::string RecordingHostSession::GetWorkerNO() {
  ++workerNoCalls;
  return workerNo;
}

void RecordingHostSession::NewCommonInfo() {
  requests.push_back({"NewCommonInfo", "", ""});
  ++newCommonInfoCount;
  commonInfo.clear();
}

void RecordingHostSession::SetCommonInfoField(const std::string& name,
                                              const std::u16string& value) {
  requests.push_back({"SetCommonInfoField", name, ""});
  commonInfo[name] = value;
}

vcl::Variant RecordingHostSession::CallDll(const std::string& moduleFile,
                                           const vcl::Variant& parameters, bool flag) {
  requests.push_back({"CallDll", moduleFile, ""});
  callDllParameters.push_back(parameters);
  callDllFlags.push_back(flag);
  if (!callDllFailure_.empty()) {
    throw vcl::Exception(callDllFailure_);
  }
  return {"done"};
}

void RecordingHostSession::InfoDlg(const std::string& message, std::uint32_t options) {
  infoMessages.push_back(message);
  dialogOptions.push_back(options);
}

bool RecordingHostSession::QuesDlg(const std::string& message, std::uint32_t options) {
  questions.push_back(message);
  dialogOptions.push_back(options);
  if (questionAnswers.empty()) {
    ADD_FAILURE() << "unexpected question: " << message;
    return false;
  }
  const bool answer = questionAnswers.front();
  questionAnswers.pop_front();
  return answer;
}

}  // namespace testing_host
