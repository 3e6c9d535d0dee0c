/*
 * Passes each call of the client component, and the two free dialog functions, to whichever
 * session is installed at that moment. The session is looked up anew on every call and not kept
 * here, so a component may be built before a session is installed, and a later replacement takes
 * effect at the next call. With none installed, the lookup throws before anything is forwarded.
 */
#include "host/ZEBClient.h"

#include <utility>

#include "host/HostSession.h"

namespace zeb {

TZEBClient::TZEBClient(QObject* owner) : QObject(owner) {}

void TZEBClient::OpenByServerFlag(const std::string& serverFlag, const std::string& parameters,
                                  vcl::Variant& data, int first, int last) {
  // The session returns its answer, while callers here pass a variable to fill. The assignment
  // runs only after the call returns, so when the request throws, `data` keeps what it held;
  // SPShouLi and CallDll treat `result` the same way.
  data = CurrentHostSession().OpenByServerFlag(serverFlag, parameters, first, last);
}

void TZEBClient::UpdateByServerFlag(const std::string& serverFlag, const std::string& parameters) {
  CurrentHostSession().UpdateByServerFlag(serverFlag, parameters);
}

void TZEBClient::SPShouLi(const std::string& system, const std::string& requestCode,
                          const std::string& parameters, vcl::Variant& result) {
  result = CurrentHostSession().SPShouLi(system, requestCode, parameters);
}

std::string TZEBClient::GetWorkerNO() { return CurrentHostSession().GetWorkerNO(); }

void TZEBClient::NewCommonInfo() { CurrentHostSession().NewCommonInfo(); }

void TZEBClient::SetCommonInfoField(const std::string& name, const std::u16string& value) {
  CurrentHostSession().SetCommonInfoField(name, value);
}

void TZEBClient::CallDll(const std::string& moduleFile, const vcl::Variant& parameters,
                         vcl::Variant& result, bool flag) {
  result = CurrentHostSession().CallDll(moduleFile, parameters, flag);
}

std::uint32_t TZEBClient::Offers() { return CurrentHostSession().Offers(); }

std::string TZEBClient::ReplyDraft(const std::string& entryId) {
  return CurrentHostSession().ReplyDraft(entryId);
}

void TZEBClient::KeepReplyDraft(const std::string& entryId, const std::string& reply) {
  CurrentHostSession().KeepReplyDraft(entryId, reply);
}

void TZEBClient::DropReplyDraft(const std::string& entryId) {
  CurrentHostSession().DropReplyDraft(entryId);
}

void TZEBClient::SetCommonInfoChosen(std::function<void(const std::string& field)> chosen) {
  CurrentHostSession().SetCommonInfoChosen(std::move(chosen));
}

void TZEBClient::WatchStore(StoreListener* listener) { CurrentHostSession().WatchStore(listener); }

// Free functions, so a question or message can be shown without a client component; a session must
// still be installed.
void InfoDlg(const std::string& message, std::uint32_t options) {
  CurrentHostSession().InfoDlg(message, options);
}

bool QuesDlg(const std::string& message, std::uint32_t options) {
  return CurrentHostSession().QuesDlg(message, options);
}

}  // namespace zeb
