/*
 * Keeps a log of the host calls a module makes and plays back what the test prepared. Most calls
 * go through Log, which records the request and then tries the faults, so a failing call is on
 * record but stops before its answer or its change to the stored state. The dialogs and
 * GetWorkerNO bypass Log and keep their own lists or counter, so no fault reaches them.
 */
#include "tests/support/RecordingHostSession.h"

#include <gtest/gtest.h>

#include "platform/data/Errors.h"

namespace testing_host {

void RecordingHostSession::AnswerOpen(const std::string& flag, vcl::Variant data) {
  // Wraps the fixed packet as an answer that ignores the parameters, so both overloads fill one
  // map and a later answer for a flag replaces the earlier one.
  openAnswers_[flag] = [data](const std::string&) { return data; };
}

void RecordingHostSession::AnswerOpen(const std::string& flag, Answer answer) {
  openAnswers_[flag] = std::move(answer);
}

void RecordingHostSession::FailWhen(std::function<bool(const Request&)> matches, Raise raise) {
  // The empty flag keeps this fault out of reach of StopFailing with a server flag; the overload
  // without arguments clears it.
  faults_.push_back({"", std::move(matches), std::move(raise)});
}

void RecordingHostSession::Fail(const std::string& flag, const std::string& message) {
  Fail(flag, [message] { throw vcl::Exception(message); });
}

void RecordingHostSession::Fail(const std::string& flag, Raise raise) {
  // Log tries faults in the order they were added, so an older fault for the same flag would
  // otherwise win over the new one.
  StopFailing(flag);
  // SPShouLi logs "system/code": a fault on the system covers every code.
  auto matches = [flag](const Request& r) {
    // With flag "A" this matches "A" and "A/7" but not "AB".
    return r.flag == flag || r.flag.rfind(flag + "/", 0) == 0;
  };
  faults_.push_back({flag, std::move(matches), std::move(raise)});
}

void RecordingHostSession::StopFailing(const std::string& flag) {
  // Compares the flag given to Fail, not the requests it covers: stopping "A" leaves a fault set
  // for "A/7" in place.
  std::erase_if(faults_, [&](const Fault& f) { return f.flag == flag; });
}

void RecordingHostSession::StopFailing() { faults_.clear(); }

void RecordingHostSession::AnswerSPShouLi(vcl::Variant result) {
  spShouLiResult_ = std::move(result);
}

void RecordingHostSession::FailCallDll(const std::string& message) {
  // Goes by operation because the flag of a CallDll request is the module's name; this way the
  // fault covers every module.
  FailWhen([](const Request& r) { return r.operation == "CallDll"; },
           [message] { throw vcl::Exception(message); });
}

std::vector<Request> RecordingHostSession::RequestsOf(const std::string& operation) const {
  std::vector<Request> found;
  for (const Request& r : requests) {
    if (r.operation == operation) {
      found.push_back(r);
    }
  }
  return found;
}

void RecordingHostSession::Log(Request request) {
  // Recorded before the faults are tried, so a test can also count the requests that failed.
  requests.push_back(std::move(request));
  for (const Fault& fault : faults_) {
    if (fault.matches(requests.back())) {
      // A raise that throws ends the loop and the host call; one that returns lets later faults
      // and the call itself go on.
      fault.raise();
    }
  }
}

vcl::Variant RecordingHostSession::OpenByServerFlag(const std::string& serverFlag,
                                                    const std::string& parameters, int first,
                                                    int last) {
  // Noted ahead of Log, so a failed open leaves its range too.
  openRanges.emplace_back(first, last);
  Log({"OpenByServerFlag", serverFlag, parameters});
  auto it = openAnswers_.find(serverFlag);
  if (it == openAnswers_.end()) {
    // A flag without an answer is an error rather than an empty result, so a query the test did
    // not foresee cannot pass for one that found no rows.
    throw vcl::Exception("测试宿主没有为 " + serverFlag + " 准备数据");
  }
  return it->second(parameters);
}

void RecordingHostSession::UpdateByServerFlag(const std::string& serverFlag,
                                              const std::string& parameters) {
  Log({"UpdateByServerFlag", serverFlag, parameters});
  if (onUpdate) {
    onUpdate(serverFlag, parameters);
  }
}

vcl::Variant RecordingHostSession::SPShouLi(const std::string& system,
                                            const std::string& requestCode,
                                            const std::string& parameters) {
  // Joined with a slash so that Fail can match a whole system or a single code.
  Log({"SPShouLi", system + "/" + requestCode, parameters});
  return spShouLiResult_;
}

std::string RecordingHostSession::GetWorkerNO() {
  ++workerNoCalls;
  return workerNo;
}

void RecordingHostSession::NewCommonInfo() {
  Log({"NewCommonInfo", "", ""});
  ++newCommonInfoCount;
  commonInfo.clear();
}

void RecordingHostSession::SetCommonInfoField(const std::string& name,
                                              const std::u16string& value) {
  // The logged request carries the name alone; the value is found in commonInfo, and only if no
  // fault stopped the call.
  Log({"SetCommonInfoField", name, ""});
  commonInfo[name] = value;
}

vcl::Variant RecordingHostSession::CallDll(const std::string& moduleFile,
                                           const vcl::Variant& parameters, bool flag) {
  // Kept before Log, so a run that FailCallDll stops still shows what it was given.
  callDllParameters.push_back(parameters);
  callDllFlags.push_back(flag);
  Log({"CallDll", moduleFile, ""});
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
    // Answers no so that the code under test can return; the failure is already reported.
    return false;
  }
  const bool answer = questionAnswers.front();
  questionAnswers.pop_front();
  return answer;
}

// Draft calls are logged too: a window that was offered none sends none.
std::string RecordingHostSession::ReplyDraft(const std::string& entryId) {
  Log({"ReplyDraft", entryId, ""});
  const auto found = drafts.find(entryId);
  return found == drafts.end() ? std::string() : found->second;
}

void RecordingHostSession::KeepReplyDraft(const std::string& entryId, const std::string& reply) {
  Log({"KeepReplyDraft", entryId, reply});
  drafts[entryId] = reply;
}

void RecordingHostSession::DropReplyDraft(const std::string& entryId) {
  Log({"DropReplyDraft", entryId, ""});
  drafts.erase(entryId);
}

}  // namespace testing_host
