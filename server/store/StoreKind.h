#pragma once

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DateTime.h"
#include "server/store/SeedData.h"
#include "server/store/Store.h"
#include "server/store/StoreAdministration.h"

namespace server {

// Asked for a password when the store's server wants one that the target
// and the kind's usual sources did not give; empty when the operator gives
// none. `server` names it as the kind does ("user@host:port/database").
using PasswordPrompt = std::function<std::optional<std::string>(const std::string& server)>;

// A kind's own settings, by the name of the option that gives each (as the
// command line names it, without "--"), as text: what the kind reads when
// it opens a store, and checks (StoreKind::Options, Takes, CheckSettings).
using StoreSettings = std::map<std::string, std::string, std::less<>>;

// What opening a store of any kind is given. A kind's typed settings are
// its own: code that opens a store of that kind alone may call the kind's
// own opening function with them instead (as PostgresStore::Open).
struct StoreOpening {
  PasswordPrompt askPassword{};  // none: a missing password fails at once
  // The kind's own settings (the workstation's command line gives them so);
  // a kind refuses one it does not take.
  StoreSettings settings{};
};

// One setting a kind takes beside its target, as the command line offers
// it (unless `offered` is false).
struct StoreOption {
  std::string_view name;       // without "--"
  std::string_view valueName;  // what the help calls its value
  std::string_view help;
  // Why it is refused beside a store of a kind that does not take it (or,
  // with `sameKind`, when its value names a store of another kind).
  std::string_view refusal;
  // Given only beside this other option of the kind, which answers for the
  // kind of store; refused (`refusal`) without it.
  std::string_view with = {};
  // The value names a store too: its password is kept out of the process
  // list as the store's own is (StoreKind::TakePassword).
  bool namesStore = false;
  bool sameKind = false;  // a store of the same kind as the one opened
  // False: a setting that only code gives (tests, benchmarks), by name in
  // StoreOpening::settings; the command line neither lists nor takes it.
  bool offered = true;
};

// A target with its password taken out: `target` is the rest, which reaches
// the same store as the same login with the same settings.
struct TargetAndPassword {
  std::string target;
  std::string password;
};

// Whether `text` starts the way a key=value connection string does: a
// keyword (letters, digits, "_"), then "=", blanks around either allowed.
// A kind whose targets take that form claims such text whether or not its
// driver can read the rest, so that a mistyped connection string is refused
// as one rather than opened as a new file (a file's name of that form is
// written with the file store's prefix).
inline bool HasKeywordForm(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  const auto keyword = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  };
  std::size_t pos = 0;
  while (pos < text.size() && blank(text[pos])) ++pos;
  const std::size_t start = pos;
  while (pos < text.size() && keyword(text[pos])) ++pos;
  if (pos == start) return false;
  while (pos < text.size() && blank(text[pos])) ++pos;
  return pos < text.size() && text[pos] == '=';
}

// One kind of store, as the code that opens stores sees it: which targets
// name it, the options and operators it can take, and how it is opened.
// Each store implements one (server/<kind>/); the registry
// (server/store/OpenStore.h) lists them. Every call that fails throws
// StoreError with one clear message.
class StoreKind {
 public:
  virtual ~StoreKind() = default;
  StoreKind() = default;
  StoreKind(const StoreKind&) = delete;
  StoreKind& operator=(const StoreKind&) = delete;

  // The kind's name, as messages give it.
  virtual std::string_view Name() const = 0;
  // How a target names a store of this kind, for the command line's help.
  virtual std::string_view TargetSyntax() const = 0;

  // When the target names this kind by its prefix, the location to open;
  // otherwise nothing.
  virtual std::optional<std::string> PrefixedLocation(const std::string& target) const = 0;
  // Whether a target without any kind's prefix, naming no existing file, is
  // this kind's by its form. The file store (the registry's first) claims
  // the rest without being asked.
  virtual bool Claims(const std::string& /*target*/) const { return false; }
  // Whether opening `location` makes a new, empty store (a file that is not
  // there yet, or one in memory); a kind whose stores are initialised by an
  // administrator never does.
  virtual bool MakesNewStore(const std::string& /*location*/) const { return false; }
  // What a seat keeps its own files of the store at `location` under (the
  // operator's reply drafts): the same whichever target names the store,
  // and without any password. Nothing for a store that ends with the
  // process.
  virtual std::optional<std::string> Identity(const std::string& location) const = 0;

  // The options this kind takes beside its target; none by default.
  virtual std::span<const StoreOption> Options() const { return {}; }
  bool Takes(std::string_view option) const {
    const std::span<const StoreOption> options = Options();
    return std::any_of(options.begin(), options.end(),
                       [option](const StoreOption& o) { return o.name == option; });
  }
  // Why settings of options this kind takes are wrong (a value it cannot
  // read, one given without what it needs); empty when they are right.
  virtual std::string CheckSettings(const StoreSettings& /*settings*/) const { return {}; }
  // The refusal of a setting of option `name`, which this kind does not take.
  virtual std::string RefusesSetting(std::string_view name) const {
    return std::string(Name()) + " 库不使用 --" + std::string(name) + " 选项";
  }

  // The target's password taken out, when it holds one, so that it can go
  // where this kind's connections find it (KeepPassword) rather than stay
  // in the process list; nothing for a kind whose targets hold none.
  virtual std::optional<TargetAndPassword> TakePassword(const std::string& /*target*/) const {
    return std::nullopt;
  }
  // Puts a password taken out of the command line where this kind's
  // connections look for one, readable by the process's owner only.
  virtual void KeepPassword(const std::string& /*password*/) const {}

  // Refuses operators this kind cannot take (to be checked before anything
  // is changed): a login where the store has none, a missing home region.
  virtual void RequireOperatorsFit(const std::vector<SeedData::Operator>& operators) const = 0;
  // The sentence that reports the demo data seeded into a store of this kind.
  virtual std::string DemoDataSeeded() const = 0;

  // An operator's store (see OpenStore); `opening.settings` are checked.
  virtual std::unique_ptr<Store> Open(const std::string& location,
                                      const StoreOpening& opening) const = 0;
  // Schema, rights and version, without demo data (see InitializeStore).
  virtual std::unique_ptr<StoreAdministration> Initialize(const std::string& location,
                                                          const StoreOpening& opening) const = 0;
  // An initialised store, unchanged (see OpenAdministration).
  virtual std::unique_ptr<StoreAdministration> OpenAdministration(
      const std::string& location, const StoreOpening& opening) const = 0;
};

}  // namespace server
