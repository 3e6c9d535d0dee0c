#include "workstation/Options.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/store/OpenStore.h"

namespace workstation {

// A day: an undo window is meant for a mistake just made.
constexpr int kMaxUndoMinutes = 24 * 60;

namespace {

// What the command line gave for one option.
struct Given {
  QString option;                  // "--name", as messages name it
  QString value;                   // its last value
  QStringList values;              // every value, for one that may be repeated
  const QCommandLineParser& line;  // the whole command line
};

// Reads a given option into `parsed`: why it is wrong, or an empty text.
using Read = QString (*)(const Given& given, ParsedOptions& parsed);

// What an option is for, and so when it may be given. Every kind of store
// takes every option but a Setting, which the kinds that say so take
// (StoreKind::Takes).
enum class Use {
  Store,    // the store, of the window or of an administrator's command
  Window,   // the window's: an administrator's command refuses it
  Run,      // the window's run: an administrator's command does not read it
  Command,  // an administrator's command instead of the window, one at a time
  Part,     // read with the command `with`, and refused without it
  Setting,  // a kind's own (StoreKind::Options): into Options::storeSettings
};

// One option: its line in the help, when it is taken, and where its value
// goes (`read`, or the settings).
struct OptionRow {
  QString name;
  QString valueName;  // empty: a switch
  QString help;
  Use use;
  Read read = nullptr;
  QString with{};                                // Part, and a Setting that needs another
  bool namesStore = false;                       // the value is a store's target (TakeArguments)
  const server::StoreOption* setting = nullptr;  // Setting: as its kind offers it
};

// Whether `kind` offers option `name` on the command line: it takes it, and
// not only from code (StoreOption::offered).
bool Offers(const server::StoreKind& kind, std::string_view name) {
  const std::span<const server::StoreOption> options = kind.Options();
  return std::any_of(options.begin(), options.end(),
                     [name](const server::StoreOption& o) { return o.name == name && o.offered; });
}

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A positive whole number of `text`, or nothing.
std::optional<qlonglong> PositiveNumber(const QString& text) {
  bool number = false;
  const qlonglong value = text.trimmed().toLongLong(&number);
  return number && value > 0 ? std::optional(value) : std::nullopt;
}

// A shared template's title and text, "TITLE=TEXT"; false when it is not.
bool ReadTitleAndText(const QString& text, AdminCommand& admin) {
  const qsizetype equals = text.indexOf(QLatin1Char('='));
  if (equals <= 0) return false;
  admin.title = text.left(equals).trimmed();
  admin.text = text.mid(equals + 1);
  return true;
}

QString ReadTemplateId(const QString& text, const QString& option, AdminCommand& admin) {
  const std::optional<qlonglong> id = PositiveNumber(text);
  admin.templateId = id.value_or(0);
  return id ? QString() : QStringLiteral("%1 需要常用回复的编号（正整数）：“%2”").arg(option, text);
}

QString ReadDeletedAt(const Given& given, bool endOfDay, ParsedOptions& parsed) {
  const std::optional<vcl::TDateTime> at = ParseMoment(given.value, endOfDay);
  if (!at) {
    return QStringLiteral(
               "%1 的时间写法为 yyyy-MM-dd、yyyy-MM-dd hh:mm 或 yyyy-MM-dd hh:mm:ss：“%2”")
        .arg(given.option, given.value);
  }
  server::DeletedFilter& deleted = parsed.admin.deleted;
  (endOfDay ? deleted.to : deleted.from) = at;
  if (deleted.from && deleted.to && *deleted.to < *deleted.from) {
    return QStringLiteral("--deleted-from 的时间晚于 --deleted-to，没有留言可恢复");
  }
  return {};
}

// Sets the command an option asks for.
template <AdminCommand::Kind kind>
QString Command(const Given& /*given*/, ParsedOptions& parsed) {
  parsed.admin.kind = kind;
  return {};
}

// The workstation's options, in the help's order, then the kinds' own.
std::vector<OptionRow> OptionTable() {
  using Kind = AdminCommand::Kind;
  QStringList targets;
  for (const server::StoreKind* kind : server::StoreKinds()) targets << Text(kind->TargetSyntax());
  std::vector<OptionRow> rows{
      {"database",
       "STORE",
       QStringLiteral("the store: %1 (default: %2)")
           .arg(targets.join(QStringLiteral(", or ")),
                QStringLiteral("<AppDataLocation>/useridea.sqlite")),
       Use::Store,
       nullptr,
       {},
       true},
      {"worker", "NO",
       "operator's worker number (default: the PostgreSQL login's, or 8001 on SQLite)", Use::Window,
       [](const Given& given, ParsedOptions& parsed) {
         parsed.options.workerNo = given.value.trimmed();
         return parsed.options.workerNo.isEmpty() ? QStringLiteral("--worker needs a worker number")
                                                  : QString();
       }},
      {"screenshot", "FILE", "open the feedback window, save the main window as a PNG, and exit",
       Use::Window,
       [](const Given& given, ParsedOptions& parsed) {
         parsed.options.screenshotPath = given.value;
         return given.value.isEmpty() ? QStringLiteral("--screenshot needs a file name")
                                      : QString();
       }},
      {"trace",
       {},
       "log every server request on standard error",
       Use::Window,
       [](const Given& /*given*/, ParsedOptions& parsed) {
         parsed.options.trace = true;
         return QString();
       }},
      {"open-user-idea",
       {},
       "open the 用户心语 window at start, as its menu item does",
       Use::Window,
       [](const Given& /*given*/, ParsedOptions& parsed) {
         parsed.options.openUserIdea = true;
         return QString();
       }},
      {"undo-minutes", "N",
       "on SQLite, how long after a delete the operator may undo it (default 5; on PostgreSQL "
       "the database's own setting holds)",
       Use::Run,
       [](const Given& given, ParsedOptions& parsed) {
         bool number = false;
         parsed.options.undoMinutes = given.value.trimmed().toInt(&number);
         if (number && parsed.options.undoMinutes >= 0 &&
             parsed.options.undoMinutes <= kMaxUndoMinutes) {
           return QString();
         }
         return QStringLiteral("--undo-minutes 需要 0 至 %1 之间的分钟数：“%2”")
             .arg(kMaxUndoMinutes)
             .arg(given.value);
       }},
      {"init-store",
       "STORE",
       "administration: create the store's schema, rights and version (an initialised store is "
       "left as it is), then exit",
       Use::Command,
       [](const Given& given, ParsedOptions& parsed) {
         if (given.line.isSet(QStringLiteral("database"))) {
           return QStringLiteral("--init-store 自带要初始化的库，不能再用 --database");
         }
         parsed.admin.kind = Kind::InitStore;
         parsed.admin.target = given.value;
         return given.value.isEmpty() ? QStringLiteral("--init-store 需要指定数据库") : QString();
       },
       {},
       true},
      {"demo-data",
       {},
       "with --init-store: seed the demo data into a store without entries",
       Use::Part,
       [](const Given& /*given*/, ParsedOptions& parsed) {
         parsed.admin.demoData = true;
         return QString();
       },
       "init-store"},
      {"add-operator", "ROLE=WORKER[,NAME[,CITY]]",
       "with --init-store, repeatable: add an operator; on PostgreSQL the database ROLE (created "
       "without password if missing) logs in as WORKER; on SQLite write WORKER,NAME,CITY",
       Use::Part,
       [](const Given& given, ParsedOptions& parsed) {
         for (const QString& text : given.values) {
           server::SeedData::Operator op;
           if (const QString wrong = ParseOperator(text, op); !wrong.isEmpty()) return wrong;
           parsed.admin.operators.push_back(op);
         }
         return QString();
       },
       "init-store"},
      {"restore-entry", "ID",
       "administration: restore a deleted entry of --database from the archive, then exit",
       Use::Command,
       [](const Given& given, ParsedOptions& parsed) {
         parsed.admin.kind = Kind::RestoreEntry;
         const std::optional<qlonglong> id = PositiveNumber(given.value);
         parsed.admin.entryId = id.value_or(0);
         return id ? QString()
                   : QStringLiteral("--restore-entry 需要留言的编号（正整数）：“%1”")
                         .arg(given.value);
       }},
      {"list-deleted",
       {},
       "administration: print the archive of deleted entries of --database, then exit",
       Use::Command,
       Command<Kind::ListDeleted>},
      {"restore-deleted",
       {},
       "administration: restore every deleted entry of --database that --deleted-by, "
       "--deleted-from and --deleted-to take, in one transaction, then exit",
       Use::Command,
       [](const Given& given, ParsedOptions& parsed) {
         parsed.admin.kind = Kind::RestoreDeleted;
         const bool filtered = given.line.isSet(QStringLiteral("deleted-by")) ||
                               given.line.isSet(QStringLiteral("deleted-from")) ||
                               given.line.isSet(QStringLiteral("deleted-to"));
         return filtered ? QString()
                         : QStringLiteral(
                               "--restore-deleted 需要用 --deleted-by、--deleted-from 或 "
                               "--deleted-to 指定要恢复哪些留言");
       }},
      {"deleted-by", "WORKER", "with --restore-deleted: the entries this worker deleted", Use::Part,
       [](const Given& given, ParsedOptions& parsed) {
         const QString by = given.value.trimmed();
         if (by.isEmpty()) return QStringLiteral("--deleted-by 需要工号");
         parsed.admin.deleted.deletedBy = by.toStdString();
         return QString();
       },
       "restore-deleted"},
      {"deleted-from", "TIME",
       "with --restore-deleted: the entries deleted at or after this time "
       "(yyyy-MM-dd[ hh:mm[:ss]])",
       Use::Part,
       [](const Given& given, ParsedOptions& parsed) {
         return ReadDeletedAt(given, false, parsed);
       },
       "restore-deleted"},
      {"deleted-to", "TIME",
       "with --restore-deleted: the entries deleted at or before this time (a date alone: to "
       "its end)",
       Use::Part,
       [](const Given& given, ParsedOptions& parsed) { return ReadDeletedAt(given, true, parsed); },
       "restore-deleted"},
      {"dry-run",
       {},
       "with --restore-deleted: only list the entries, change nothing",
       Use::Part,
       [](const Given& /*given*/, ParsedOptions& parsed) {
         parsed.admin.dryRun = true;
         return QString();
       },
       "restore-deleted"},
      {"list-locks",
       {},
       "administration: print the sessions holding locks on the tables of --database "
       "(PostgreSQL), then exit",
       Use::Command,
       Command<Kind::ListLocks>},
      {"end-session", "PID",
       "administration: end the database session of server process PID on --database "
       "(PostgreSQL), then exit",
       Use::Command,
       [](const Given& given, ParsedOptions& parsed) {
         parsed.admin.kind = Kind::EndSession;
         bool number = false;
         parsed.admin.pid = given.value.trimmed().toInt(&number);
         return number && parsed.admin.pid > 0
                    ? QString()
                    : QStringLiteral(
                          "--end-session 需要会话的进程号（正整数，见 --list-locks）：“%1”")
                          .arg(given.value);
       }},
      {"add-template", "TITLE=TEXT",
       "administration: add a shared reply template to --database, then exit", Use::Command,
       [](const Given& given, ParsedOptions& parsed) {
         parsed.admin.kind = Kind::AddTemplate;
         return ReadTitleAndText(given.value, parsed.admin)
                    ? QString()
                    : QStringLiteral("--add-template 的格式为 标题=内容：“%1”").arg(given.value);
       }},
      {"list-templates",
       {},
       "administration: print the shared reply templates of --database, then exit",
       Use::Command,
       Command<Kind::ListTemplates>},
      {"change-template", "ID=TITLE=TEXT",
       "administration: replace shared reply template ID of --database, then exit", Use::Command,
       [](const Given& given, ParsedOptions& parsed) {
         parsed.admin.kind = Kind::ChangeTemplate;
         const QString usage =
             QStringLiteral("--change-template 的格式为 编号=标题=内容：“%1”").arg(given.value);
         const qsizetype equals = given.value.indexOf(QLatin1Char('='));
         if (equals <= 0) return usage;
         const QString wrong = ReadTemplateId(given.value.left(equals), given.option, parsed.admin);
         if (!wrong.isEmpty()) return wrong;
         return ReadTitleAndText(given.value.mid(equals + 1), parsed.admin) ? QString() : usage;
       }},
      {"remove-template", "ID",
       "administration: remove shared reply template ID of --database, then exit", Use::Command,
       [](const Given& given, ParsedOptions& parsed) {
         parsed.admin.kind = Kind::RemoveTemplate;
         return ReadTemplateId(given.value, given.option, parsed.admin);
       }},
  };
  // The kinds' own, each once: as the first kind that offers it has it. One
  // that only code gives (not `offered`) is no option.
  for (const server::StoreKind* kind : server::StoreKinds()) {
    for (const server::StoreOption& option : kind->Options()) {
      const QString name = Text(option.name);
      if (!option.offered || std::any_of(rows.begin(), rows.end(),
                                         [&](const OptionRow& row) { return row.name == name; })) {
        continue;
      }
      rows.push_back({name, Text(option.valueName), Text(option.help), Use::Setting, nullptr,
                      Text(option.with), option.namesStore, &option});
    }
  }
  return rows;
}

// "A、B 和 C".
QString Listed(const QStringList& names) {
  if (names.size() < 2) return names.join(QString());
  return names.mid(0, names.size() - 1).join(QStringLiteral("、")) + QStringLiteral(" 和 ") +
         names.last();
}

// Overwrites the argument bytes `value` with `text` (NUL-padded), cut short
// with "..." at a character boundary when it is longer.
void Overwrite(char* value, const std::string& text) {
  // The room is the old text's length without its terminator, so the write stays inside this one
  // argument and leaves its neighbours in argv alone.
  const std::size_t room = std::strlen(value);
  std::string shown = text;
  if (shown.size() > room) {
    // The text is longer than the room, so shown[cut] exists. The loop steps back while that byte
    // continues a UTF-8 character. With a room of 10, cut starts at 7; if a three-byte character
    // began at 6, cut moves to 6 and the result is six bytes and "...". A room under 3 leaves an
    // empty text.
    std::size_t cut = room >= 3 ? room - 3 : 0;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown = shown.substr(0, cut) + (room >= 3 ? "..." : "");
  }
  // The whole room is zeroed before the copy, so that a shorter text leaves no tail of the old
  // one, which held the password, behind it.
  std::memset(value, 0, room);
  std::copy(shown.begin(), shown.end(), value);
}

// A password taken out of a store's target, with the kind it is for.
struct TakenPassword {
  const server::StoreKind* kind;
  std::string password;
};

// Takes the password out of the store target `value` (see TakeArguments);
// returns it, or nothing when the target's kind finds none in it.
std::optional<TakenPassword> HidePassword(char* value, QString& argument, const QString& prefix) {
  const std::string target = value;
  const server::StoreKind& kind = server::KindOf(target);
  std::optional<server::TargetAndPassword> split = kind.TakePassword(target);
  if (!split) return std::nullopt;
  argument = prefix + QString::fromStdString(split->target);
  Overwrite(value, split->target);
  return TakenPassword{&kind, std::move(split->password)};
}

}  // namespace

QStringList TakeArguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  // The options whose values name stores, and the others that take a value.
  std::vector<std::pair<std::string, bool>> targets;  // "--name", a kind's own
  std::vector<std::string> valued;
  for (const OptionRow& row : OptionTable()) {
    const std::string option = "--" + row.name.toStdString();
    if (row.namesStore) {
      targets.emplace_back(option, row.use == Use::Setting);
    } else if (!row.valueName.isEmpty()) {
      valued.push_back(option);
    }
  }
  // The store the command line names is its last --database or --init-store
  // (the parser takes the last value), so its password is the one kept. A
  // target of a kind's own option (--list-database, say) has its password
  // hidden the same way; it is the same operator's, and counts only when the
  // store's target has none.
  std::optional<TakenPassword> password, otherPassword;
  bool named = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    for (const auto& [option, other] : targets) {
      std::optional<TakenPassword>& taken = other ? otherPassword : password;
      if (arg == option && i + 1 < argc) {
        ++i;
        taken = HidePassword(argv[i], arguments[i], {});
        named = true;
      } else if (arg.size() > option.size() && arg.starts_with(option) &&
                 arg[option.size()] == '=') {
        taken = HidePassword(argv[i] + option.size() + 1, arguments[i],
                             QString::fromStdString(option) + u'=');
        named = true;
      }
    }
    // The values of the other options are no targets, whatever they read like.
    for (const std::string& option : valued) {
      if (arg == option) ++i;
    }
  }
  if (!password) password = std::move(otherPassword);
  if (named && password) password->kind->KeepPassword(password->password);
  return arguments;
}

// Reads a moment written with seconds, with minutes or as a date alone, and returns nothing for
// other text. endOfDay matters only for a date alone: "2024-05-01" becomes 23:59:59 of that day
// with it and 00:00:00 without it, while "2024-05-01 10:30" is 10:30:00 either way.
std::optional<vcl::TDateTime> ParseMoment(const QString& text, bool endOfDay) {
  const QString trimmed = text.trimmed();
  for (const QString& format :
       {QStringLiteral("yyyy-MM-dd hh:mm:ss"), QStringLiteral("yyyy-MM-dd hh:mm")}) {
    const QDateTime at = QDateTime::fromString(trimmed, format);
    if (at.isValid()) {
      return vcl::TDateTime::FromParts(at.date().year(), at.date().month(), at.date().day(),
                                       at.time().hour(), at.time().minute(), at.time().second());
    }
  }
  const QDate day = QDate::fromString(trimmed, QStringLiteral("yyyy-MM-dd"));
  if (!day.isValid()) return std::nullopt;
  return endOfDay ? vcl::TDateTime::FromParts(day.year(), day.month(), day.day(), 23, 59, 59)
                  : vcl::TDateTime::FromParts(day.year(), day.month(), day.day());
}

// The folder depends on the application and organisation names set at the time of the call, so
// those must be in place before it. The folder is created here because SQLite creates a missing
// file but not a missing folder.
QString DefaultDatabasePath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(folder);
  return folder + QStringLiteral("/useridea.sqlite");
}

// Fills op only after every check has passed, so on an error text it is left untouched. For
// example "role1=8002,,571" gives login role1, worker number 8002, city 571 and, as the name is
// empty, 8002 as the name too. Without an equals sign the login stays empty.
QString ParseOperator(const QString& text, server::SeedData::Operator& op) {
  const QString usage =
      QStringLiteral(
          "--add-operator 的格式为 角色=工号[,姓名[,地市]]（SQLite 库为 工号,姓名,地市）：“%1”")
          .arg(text);
  QString rest = text;
  const qsizetype equals = rest.indexOf(QLatin1Char('='));
  QString login;
  if (equals >= 0) {
    login = rest.left(equals).trimmed();
    rest = rest.mid(equals + 1);
    if (login.isEmpty()) return usage;
  }
  // Missing parts are no error: value() returns an empty text for an index past the end, so the
  // name and the city may be left out. Only a fourth part is refused.
  const QStringList parts = rest.split(QLatin1Char(','));
  if (parts.size() > 3) return usage;
  const QString worker = parts.value(0).trimmed();
  // Only ASCII letters and digits match, one to ten of them, so an empty worker number is refused
  // here as well.
  static const QRegularExpression kWorkerNo(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
  if (!kWorkerNo.match(worker).hasMatch()) {
    return QStringLiteral("工号“%1”不正确：工号为 1 至 10 位字母或数字").arg(worker);
  }
  const QString name = parts.value(1).trimmed();
  op.login = login.toStdString();
  op.staffno = worker.toStdString();
  op.name = (name.isEmpty() ? worker : name).toStdString();
  op.cityid = parts.value(2).trimmed().toStdString();
  return {};
}

ParsedOptions ParseOptions(const QStringList& arguments) {
  const std::vector<OptionRow> rows = OptionTable();
  QCommandLineParser line;
  line.setApplicationDescription(
      QStringLiteral("Customer-service workstation: loads the 用户心语 module and serves it."));
  const QCommandLineOption help = line.addHelpOption();
  for (const OptionRow& row : rows) line.addOption({row.name, row.help, row.valueName});

  ParsedOptions parsed;
  const auto fail = [&parsed](const QString& message) {
    parsed.outcome = ParsedOptions::Outcome::Error;
    parsed.message = message;
    return parsed;
  };
  const auto given = [&line](const OptionRow& row) {
    return Given{QStringLiteral("--") + row.name, line.value(row.name), line.values(row.name),
                 line};
  };
  if (!line.parse(arguments)) {
    return fail(line.errorText());
  }
  if (line.isSet(help)) {
    parsed.outcome = ParsedOptions::Outcome::Help;
    // Before the QApplication exists Qt cannot name the program itself.
    parsed.message = line.helpText().replace(QStringLiteral("<executable_name>"),
                                             QFileInfo(arguments.value(0)).fileName());
    return parsed;
  }
  if (!line.positionalArguments().isEmpty()) {
    // One that names a store of a kind other than the file store's may hold
    // a password: it is named by its kind, not quoted.
    const QString argument = line.positionalArguments().first();
    const server::StoreKind& kind = server::KindOf(argument.toStdString());
    if (&kind != server::StoreKinds().front()) {
      return fail(
          QStringLiteral("Unexpected argument: a %1 target (give the store with --database)")
              .arg(Text(kind.Name())));
    }
    return fail(QStringLiteral("Unexpected argument: %1").arg(argument));
  }
  const OptionRow* command = nullptr;
  QStringList window;
  for (const OptionRow& row : rows) {
    if (row.use == Use::Window) window << QStringLiteral("--") + row.name;
    if (row.use != Use::Command || !line.isSet(row.name)) continue;
    if (command != nullptr) {
      return fail(
          QStringLiteral("--init-store、--restore-entry、--list-deleted、--restore-deleted、"
                         "--list-locks、--end-session 和常用回复的管理命令一次只能用一个"));
    }
    command = &row;
  }
  // A command's own options without it.
  for (const OptionRow& row : rows) {
    if (row.use != Use::Command || line.isSet(row.name)) continue;
    QStringList parts;
    bool partGiven = false;
    for (const OptionRow& part : rows) {
      if (part.use != Use::Part || part.with != row.name) continue;
      parts << QStringLiteral("--") + part.name;
      partGiven = partGiven || line.isSet(part.name);
    }
    if (partGiven) {
      return fail(QStringLiteral("%1 只能与 --%2 一起使用").arg(Listed(parts), row.name));
    }
  }

  if (command != nullptr) {
    if (std::any_of(rows.begin(), rows.end(), [&line](const OptionRow& row) {
          return row.use == Use::Window && line.isSet(row.name);
        })) {
      return fail(QStringLiteral("管理命令不打开工作台，不能与 %1 一起使用")
                      .arg(window.join(QStringLiteral("、"))));
    }
    parsed.outcome = ParsedOptions::Outcome::Admin;
    // A command names its store by its own value, or by --database.
    if (!command->namesStore) {
      if (!line.isSet(QStringLiteral("database")) ||
          line.value(QStringLiteral("database")).isEmpty()) {
        return fail(QStringLiteral("--%1 需要用 --database 指定数据库").arg(command->name));
      }
      parsed.admin.target = line.value(QStringLiteral("database"));
    }
    if (const QString wrong = command->read(given(*command), parsed); !wrong.isEmpty()) {
      return fail(wrong);
    }
    for (const OptionRow& part : rows) {
      if (part.use != Use::Part || part.with != command->name || !line.isSet(part.name)) continue;
      if (const QString wrong = part.read(given(part), parsed); !wrong.isEmpty()) {
        return fail(wrong);
      }
    }
    return parsed;
  }

  Options& options = parsed.options;
  for (const OptionRow& row : rows) {
    if (!line.isSet(row.name)) continue;
    if (row.use == Use::Store && line.value(row.name).isEmpty()) {
      return fail(QStringLiteral("--database needs a file name or :memory:"));
    }
    if (row.use != Use::Window && row.use != Use::Run) continue;
    if (const QString wrong = row.read(given(row), parsed); !wrong.isEmpty()) return fail(wrong);
  }
  options.databasePath = line.isSet(QStringLiteral("database"))
                             ? line.value(QStringLiteral("database"))
                             : DefaultDatabasePath();
  // A kind's own options, for a store of a kind that takes them: first those
  // that answer for the kind, then those that go with one of them.
  const server::StoreKind& kind = server::KindOf(options.databasePath.toStdString());
  for (const bool goingWithAnother : {false, true}) {
    for (const OptionRow& row : rows) {
      if (row.use != Use::Setting || !line.isSet(row.name) ||
          row.with.isEmpty() == goingWithAnother) {
        continue;
      }
      const server::StoreOption& option = *row.setting;
      const QString value = line.value(row.name);
      const bool fits =
          Offers(kind, option.name) &&
          (goingWithAnother ? line.isSet(row.with)
                            : !option.sameKind || &server::KindOf(value.toStdString()) == &kind);
      if (!fits) return fail(Text(option.refusal));
      options.storeSettings[std::string(option.name)] = value.toStdString();
    }
  }
  if (const std::string wrong = kind.CheckSettings(options.storeSettings); !wrong.empty()) {
    return fail(QString::fromStdString(wrong));
  }
  return parsed;
}

}  // namespace workstation
