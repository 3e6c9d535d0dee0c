#pragma once

#include <QObject>
#include <cstdint>
#include <string>

#include "host/HostExport.h"
#include "platform/data/Variant.h"

namespace zeb {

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
};

// The host's message dialogs, through the installed session.
ZEBHOST_EXPORT void InfoDlg(const std::string& message, std::uint32_t options = 0xFFFFFFFFu);
ZEBHOST_EXPORT bool QuesDlg(const std::string& message, std::uint32_t options = 0xFFFFFFFFu);

}  // namespace zeb
