#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/HostSession.h"

namespace testing_host {

// One request as the host saw it.
struct Request {
  std::string operation;   // "OpenByServerFlag", "UpdateByServerFlag", "SPShouLi", ...
  std::string flag;        // server flag, system + code, field name or module name
  std::string parameters;  // parameter text, or the field value
  bool operator==(const Request&) const = default;
};

// A host session that logs every request and answers from fixtures: a packet
// or an error per server flag, scripted answers for the dialogs.
class RecordingHostSession : public zeb::HostSession {
 public:
  using Answer = std::function<vcl::Variant(const std::string& parameters)>;

  // Answers for OpenByServerFlag by flag.
  void AnswerOpen(const std::string& flag, vcl::Variant data);
  void AnswerOpen(const std::string& flag, Answer answer);
  // Raises one kind of error in place of an answer.
  using Raise = std::function<void()>;
  // Every later request that `matches` is logged and then fails by `raise`
  // before it has any effect on the host.
  void FailWhen(std::function<bool(const Request&)> matches, Raise raise);
  // Every later request with this flag (open, update or SPShouLi system)
  // fails with the message.
  void Fail(const std::string& flag, const std::string& message);
  void Fail(const std::string& flag, Raise raise);
  void StopFailing(const std::string& flag);
  void StopFailing();  // every fault
  void AnswerSPShouLi(vcl::Variant result);
  void FailCallDll(const std::string& message);

  std::string workerNo = "8001";

  // Dialog script: QuesDlg pops answers (no answer left = test failure).
  std::deque<bool> questionAnswers;
  std::vector<std::string> infoMessages;
  std::vector<std::string> questions;

  // Common information and module runs as the host received them.
  std::map<std::string, std::u16string> commonInfo;
  int newCommonInfoCount = 0;
  std::vector<vcl::Variant> callDllParameters;
  std::vector<bool> callDllFlags;

  // Runs for every update that does not fail, e.g. to apply a delete to the
  // fixture rows the next query answers with.
  std::function<void(const std::string& flag, const std::string& parameters)> onUpdate;

  std::vector<Request> requests;
  // Requests of one operation only, e.g. "OpenByServerFlag".
  std::vector<Request> RequestsOf(const std::string& operation) const;
  void ClearLog() { requests.clear(); }

  vcl::Variant OpenByServerFlag(const std::string& serverFlag, const std::string& parameters,
                                int first, int last) override;
  void UpdateByServerFlag(const std::string& serverFlag, const std::string& parameters) override;
  vcl::Variant SPShouLi(const std::string& system, const std::string& requestCode,
                        const std::string& parameters) override;
  std::string GetWorkerNO() override;
  void NewCommonInfo() override;
  void SetCommonInfoField(const std::string& name, const std::u16string& value) override;
  vcl::Variant CallDll(const std::string& moduleFile, const vcl::Variant& parameters,
                       bool flag) override;
  void InfoDlg(const std::string& message, std::uint32_t options) override;
  bool QuesDlg(const std::string& message, std::uint32_t options) override;
  // What this host offers (protocol/Offers.h): nothing unless a test says.
  std::uint32_t offers = 0;
  std::uint32_t Offers() override { return offers; }
  // The drafts kept, by entry id, as a host that keeps them would.
  std::map<std::string, std::string> drafts;
  std::string ReplyDraft(const std::string& entryId) override;
  void KeepReplyDraft(const std::string& entryId, const std::string& reply) override;
  void DropReplyDraft(const std::string& entryId) override;
  // Whom the module asked to be told when a common-information field is
  // picked; a test picks one by calling it.
  CommonInfoChosen commonInfoChosen;
  void SetCommonInfoChosen(CommonInfoChosen chosen) override {
    commonInfoChosen = std::move(chosen);
  }
  // The listener the window last gave WatchStore, and how often it called.
  zeb::StoreListener* storeListener = nullptr;
  int watchStoreCalls = 0;
  void WatchStore(zeb::StoreListener* listener) override {
    storeListener = listener;
    ++watchStoreCalls;
  }

  int workerNoCalls = 0;
  std::vector<std::pair<int, int>> openRanges;
  std::vector<std::uint32_t> dialogOptions;

 private:
  struct Fault {
    std::string flag;  // set by Fail, so StopFailing(flag) finds it
    std::function<bool(const Request&)> matches;
    Raise raise;
  };
  // Logs the request, then raises the first fault that matches it.
  void Log(Request request);
  std::map<std::string, Answer> openAnswers_;
  std::vector<Fault> faults_;
  vcl::Variant spShouLiResult_;
};

}  // namespace testing_host
