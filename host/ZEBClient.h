#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

#include "host/HostExport.h"
#include "platform/data/Variant.h"

namespace zeb {

class StoreListener;

// The host client component a form owns. Every operation forwards to the
// installed host session, in the argument order callers rely on.
class ZEBHOST_EXPORT TZEBClient : public QObject {
  Q_OBJECT
 public:
  explicit TZEBClient(QObject* owner = nullptr);

  void OpenByServerFlag(const std::string& serverFlag, const std::string& parameters,
                        vcl::Variant& data, int first, int last);
  void UpdateByServerFlag(const std::string& serverFlag, const std::string& parameters);
  void SPShouLi(const std::string& system, const std::string& requestCode,
                const std::string& parameters, vcl::Variant& result);
  std::string GetWorkerNO();
  void NewCommonInfo();
  void SetCommonInfoField(const std::string& name, const std::u16string& value);
  void CallDll(const std::string& moduleFile, const vcl::Variant& parameters, vcl::Variant& result,
               bool flag);
  // The host session's offers (protocol/Offers.h); nothing when it says none.
  std::uint32_t Offers();
  // The host's drafts of unsent replies, by entry id (HostSession).
  std::string ReplyDraft(const std::string& entryId);
  void KeepReplyDraft(const std::string& entryId, const std::string& reply);
  void DropReplyDraft(const std::string& entryId);
  // Whom the host tells when the operator picks a common-information field.
  void SetCommonInfoChosen(std::function<void(const std::string& field)> chosen);
  // Forwards to the host session's WatchStore.
  void WatchStore(StoreListener* listener);
};

// The dialogs' options: every bit set shows the host's usual dialog (a
// question's default answer is Yes); kQuesDefaultNo makes No the default, for
// a question whose Yes throws the operator's work away.
inline constexpr std::uint32_t kDlgUsual = 0xFFFFFFFFu;
inline constexpr std::uint32_t kQuesDefaultNo = 0x00000100u;

// The host's message dialogs, through the installed session.
ZEBHOST_EXPORT void InfoDlg(const std::string& message, std::uint32_t options = kDlgUsual);
ZEBHOST_EXPORT bool QuesDlg(const std::string& message, std::uint32_t options = kDlgUsual);

}  // namespace zeb
