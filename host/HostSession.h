#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/HostExport.h"
#include "platform/data/Variant.h"

namespace zeb {

// What a window implements to hear that the store may have changed.
class ZEBHOST_EXPORT StoreListener {
 public:
  virtual void StoreChanged() = 0;

 protected:
  ~StoreListener() = default;
};

// The narrow interface through which the host application serves the host
// package: server requests, the operator's identity, the common-information
// record, running other modules, and the two message dialogs. A host installs
// one at start-up; its errors reach callers unchanged.
class ZEBHOST_EXPORT HostSession {
 public:
  virtual ~HostSession() = default;

  virtual vcl::Variant OpenByServerFlag(const std::string& serverFlag,
                                        const std::string& parameters, int first, int last) = 0;
  virtual void UpdateByServerFlag(const std::string& serverFlag, const std::string& parameters) = 0;
  virtual vcl::Variant SPShouLi(const std::string& system, const std::string& requestCode,
                                const std::string& parameters) = 0;
  virtual std::string GetWorkerNO() = 0;
  virtual void NewCommonInfo() = 0;
  virtual void SetCommonInfoField(const std::string& name, const std::u16string& value) = 0;
  virtual vcl::Variant CallDll(const std::string& moduleFile, const vcl::Variant& parameters,
                               bool flag) = 0;
  virtual void InfoDlg(const std::string& message, std::uint32_t options) = 0;
  virtual bool QuesDlg(const std::string& message, std::uint32_t options) = 0;
  // What the host and its server offer beyond the calls above, as the bits
  // of protocol/Offers.h. A session that does not say offers nothing.
  virtual std::uint32_t Offers() { return 0; }

  // The reply the operator typed for entry `entryId` and has not sent, kept
  // by the host until it is sent or discarded (kOfferReplyDrafts). A session
  // that keeps none answers empty and forgets what it is given.
  virtual std::string ReplyDraft(const std::string& entryId) {
    static_cast<void>(entryId);
    return {};
  }
  virtual void KeepReplyDraft(const std::string& entryId, const std::string& reply) {
    static_cast<void>(entryId);
    static_cast<void>(reply);
  }
  virtual void DropReplyDraft(const std::string& entryId) { static_cast<void>(entryId); }
  // Whom the host tells when the operator picks a field of the
  // common-information record in its view (null: nobody). A host without
  // such a view has nobody to tell.
  using CommonInfoChosen = std::function<void(const std::string& field)>;
  virtual void SetCommonInfoChosen(CommonInfoChosen chosen) { static_cast<void>(chosen); }
  // With protocol::kOfferStoreChanges: from now on the host tells `listener`,
  // on the user-interface thread, whenever another session may have changed
  // the store, until called again with another listener or nullptr. A host
  // that does not offer it does nothing.
  virtual void WatchStore(StoreListener* listener) { static_cast<void>(listener); }
};

// The session installed by the host; nullptr uninstalls. CurrentHostSession
// throws vcl::EInvalidOperation when none is installed.
ZEBHOST_EXPORT void InstallHostSession(HostSession* session);
ZEBHOST_EXPORT HostSession& CurrentHostSession();

}  // namespace zeb
