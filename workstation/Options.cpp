/*
 * Turns the process's arguments into a ParsedOptions value and opens no store itself.
 * TakeArguments copies argv into a list and, in builds with PostgreSQL, moves passwords out of the
 * store targets into PGPASSWORD. ParseOptions reads such a list, program name first, and settles
 * on an error, the help text, one administration command or the options of a normal run. The
 * helpers between them read single values and hand back an error text, empty when the value is
 * good. Callers must look at the outcome first, since an error can leave the other parts half
 * filled.
 */
#include "workstation/Options.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "server/store/OpenStore.h"

#if USERIDEA_WITH_POSTGRES
#include "server/postgres/PostgresKind.h"
#endif

namespace workstation {

namespace {

#if USERIDEA_WITH_POSTGRES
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

// Takes the password out of the store target `value` (see TakeArguments);
// returns it, or nothing when the target is no PostgreSQL one with a
// password.
std::optional<std::string> HidePassword(char* value, QString& argument, const QString& prefix) {
  // The target is copied before anything is overwritten, because value points into argv itself.
  const std::string target = value;
  if (server::KindOf(target).Name() != "PostgreSQL") return std::nullopt;
  std::optional<server::TargetAndPassword> split = server::TakePassword(target);
  if (!split) return std::nullopt;
  // The list entry takes the full target, while argv may get a shortened one. The entry must
  // therefore come from the split and never be read back from argv.
  argument = prefix + QString::fromStdString(split->target);
  Overwrite(value, split->target);
  return std::move(split->password);
}
#endif

}  // namespace

// The list is filled from argv first and its entries are corrected afterwards, so both keep the
// same indexes. The passwords are overwritten in place because Linux shows other processes the
// original argument bytes; pointing argv elsewhere would not change what they see.
QStringList TakeArguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
#if USERIDEA_WITH_POSTGRES
  // The store the command line names is its last --database or --init-store
  // (the parser takes the last value), so PGPASSWORD gets that one's password.
  // A --list-database or --listen-database target's password is hidden the
  // same way; it is the same operator's, and counts only when the store's
  // target has none.
  std::optional<std::string> password, listPassword;
  bool named = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // After "--" the parser takes the rest as positional arguments, which ParseOptions refuses, so
    // no store target can follow.
    if (arg == "--") break;
    for (const std::string_view option :
         {"--database", "--init-store", "--list-database", "--listen-database"}) {
      std::optional<std::string>& taken =
          option == "--list-database" || option == "--listen-database" ? listPassword : password;
      // The value is the next word. The index moves on to it, so that the outer loop does not read
      // the value as an option of its own.
      if (arg == option && i + 1 < argc) {
        ++i;
        // The assignment also replaces an earlier password with nothing. With one --database that
        // has a password and a later one that has none, password ends up empty, in step with the
        // parser, which uses the later target.
        taken = HidePassword(argv[i], arguments[i], {});
        named = true;
      } else if (arg.size() > option.size() && arg.starts_with(option) &&
                 arg[option.size()] == '=') {
        // In the joined form the value starts after the equals sign: "--database" has 10
        // characters, so its value begins at offset 11. The list entry holds the whole word, which
        // is why the option and the sign are put back as the prefix.
        taken = HidePassword(
            argv[i] + option.size() + 1, arguments[i],
            QString::fromLatin1(option.data(), static_cast<qsizetype>(option.size())) + u'=');
        named = true;
      }
    }
    // The values of the other options are no targets, whatever they read like.
    for (const std::string_view option :
         {"--worker", "--screenshot", "--add-operator", "--restore-entry", "--deleted-by",
          "--deleted-from", "--deleted-to", "--end-session", "--add-template", "--change-template",
          "--remove-template", "--list-max-lag"}) {
      // Skips the value as the parser does: in "--worker --database x" the second word is the
      // worker's value and not an option. An option added to ParseOptions with a free-text value
      // needs its name in this list as well.
      if (arg == option) ++i;
    }
  }
  if (!password) password = listPassword;
  // The last argument makes setenv replace a PGPASSWORD that is already in the environment; when
  // no target carried a password, that one stays as it is. Changing the environment is not safe
  // while other threads read it, so this belongs before any are started.
  if (named && password) setenv("PGPASSWORD", password->c_str(), 1);
#endif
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

// A day: an undo window is meant for a mistake just made.
constexpr int kMaxUndoMinutes = 24 * 60;

namespace {

// A template command into `admin`: nothing when the command is none of
// them, an empty text when it is read, else why it is wrong.
std::optional<QString> ParseTemplateCommand(const QCommandLineParser& parser,
                                            const QCommandLineOption& add,
                                            const QCommandLineOption& list,
                                            const QCommandLineOption& change,
                                            const QCommandLineOption& remove, AdminCommand& admin) {
  // toLongLong gives 0 and clears the flag for text that is no number or does not fit, and the
  // flag is checked together with the sign, so 0 and negative numbers are refused too.
  const auto templateId = [&admin](const QString& text, const QString& option) {
    bool number = false;
    admin.templateId = text.trimmed().toLongLong(&number);
    return number && admin.templateId > 0
               ? QString()
               : QStringLiteral("%1 需要常用回复的编号（正整数）：“%2”").arg(option, text);
  };
  // Splits at the first equals sign, so the text may contain more of them: "Hello=a=b" gives the
  // title "Hello" and the text "a=b". A position of -1 means there is no sign and 0 means nothing
  // stands before it; both are answered with the usage. The title is trimmed and the text is kept
  // as typed.
  const auto titleAndText = [&admin](const QString& text, const QString& usage) {
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0) return usage;
    admin.title = text.left(equals).trimmed();
    admin.text = text.mid(equals + 1);
    return QString();
  };
  if (parser.isSet(list)) {
    admin.kind = AdminCommand::Kind::ListTemplates;
    return QString();
  }
  if (parser.isSet(add)) {
    admin.kind = AdminCommand::Kind::AddTemplate;
    return titleAndText(
        parser.value(add),
        QStringLiteral("--add-template 的格式为 标题=内容：“%1”").arg(parser.value(add)));
  }
  if (parser.isSet(remove)) {
    admin.kind = AdminCommand::Kind::RemoveTemplate;
    return templateId(parser.value(remove), QStringLiteral("--remove-template"));
  }
  if (parser.isSet(change)) {
    admin.kind = AdminCommand::Kind::ChangeTemplate;
    const QString value = parser.value(change);
    const QString usage =
        QStringLiteral("--change-template 的格式为 编号=标题=内容：“%1”").arg(value);
    // The first sign ends the number and titleAndText splits the remainder: "5=Hello=a=b" changes
    // template 5 to the title "Hello" with the text "a=b".
    const qsizetype equals = value.indexOf(QLatin1Char('='));
    if (equals <= 0) return usage;
    const QString wrong = templateId(value.left(equals), QStringLiteral("--change-template"));
    if (!wrong.isEmpty()) return wrong;
    return titleAndText(value.mid(equals + 1), usage);
  }
  return std::nullopt;
}

}  // namespace

ParsedOptions ParseOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Customer-service workstation: loads the 用户心语 module and serves it."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption database(QStringLiteral("database"),
                                    QStringLiteral("the store: a SQLite file (sqlite:FILE says so "
                                                   "outright), :memory:, or a PostgreSQL "
                                                   "connection URI (postgresql://...) or "
                                                   "key=value string naming no file (default: %1)")
                                        .arg(QStringLiteral("<AppDataLocation>/useridea.sqlite")),
                                    QStringLiteral("STORE"));
  const QCommandLineOption worker(QStringLiteral("worker"),
                                  QStringLiteral("operator's worker number (default: the "
                                                 "PostgreSQL login's, or 8001 on SQLite)"),
                                  QStringLiteral("NO"));
  const QCommandLineOption screenshot(
      QStringLiteral("screenshot"),
      QStringLiteral("open the feedback window, save the main window as a PNG, and exit"),
      QStringLiteral("FILE"));
  const QCommandLineOption trace(QStringLiteral("trace"),
                                 QStringLiteral("log every server request on standard error"));
  const QCommandLineOption undoMinutes(
      QStringLiteral("undo-minutes"),
      QStringLiteral("on SQLite, how long after a delete the operator may undo it (default 5; "
                     "on PostgreSQL the database's own setting holds)"),
      QStringLiteral("N"));
  const QCommandLineOption initStore(
      QStringLiteral("init-store"),
      QStringLiteral("administration: create the store's schema, rights and version (an "
                     "initialised store is left as it is), then exit"),
      QStringLiteral("STORE"));
  const QCommandLineOption demoData(
      QStringLiteral("demo-data"),
      QStringLiteral("with --init-store: seed the demo data into a store without entries"));
  const QCommandLineOption addOperator(
      QStringLiteral("add-operator"),
      QStringLiteral("with --init-store, repeatable: add an operator; on PostgreSQL the "
                     "database ROLE (created without password if missing) logs in as WORKER; "
                     "on SQLite write WORKER,NAME,CITY"),
      QStringLiteral("ROLE=WORKER[,NAME[,CITY]]"));
  const QCommandLineOption restoreEntry(
      QStringLiteral("restore-entry"),
      QStringLiteral("administration: restore a deleted entry of --database from the archive, "
                     "then exit"),
      QStringLiteral("ID"));
  const QCommandLineOption listDeleted(
      QStringLiteral("list-deleted"),
      QStringLiteral("administration: print the archive of deleted entries of --database, "
                     "then exit"));
  const QCommandLineOption restoreDeleted(
      QStringLiteral("restore-deleted"),
      QStringLiteral("administration: restore every deleted entry of --database that "
                     "--deleted-by, --deleted-from and --deleted-to take, in one transaction, "
                     "then exit"));
  const QCommandLineOption deletedBy(
      QStringLiteral("deleted-by"),
      QStringLiteral("with --restore-deleted: the entries this worker deleted"),
      QStringLiteral("WORKER"));
  const QCommandLineOption deletedFrom(
      QStringLiteral("deleted-from"),
      QStringLiteral("with --restore-deleted: the entries deleted at or after this time "
                     "(yyyy-MM-dd[ hh:mm[:ss]])"),
      QStringLiteral("TIME"));
  const QCommandLineOption deletedTo(
      QStringLiteral("deleted-to"),
      QStringLiteral("with --restore-deleted: the entries deleted at or before this time "
                     "(a date alone: to its end)"),
      QStringLiteral("TIME"));
  const QCommandLineOption dryRun(
      QStringLiteral("dry-run"),
      QStringLiteral("with --restore-deleted: only list the entries, change nothing"));
  const QCommandLineOption listLocks(
      QStringLiteral("list-locks"),
      QStringLiteral("administration: print the sessions holding locks on the tables of "
                     "--database (PostgreSQL), then exit"));
  const QCommandLineOption endSession(
      QStringLiteral("end-session"),
      QStringLiteral("administration: end the database session of server process PID on "
                     "--database (PostgreSQL), then exit"),
      QStringLiteral("PID"));
  const QCommandLineOption addTemplate(
      QStringLiteral("add-template"),
      QStringLiteral("administration: add a shared reply template to --database, then exit"),
      QStringLiteral("TITLE=TEXT"));
  const QCommandLineOption listTemplates(
      QStringLiteral("list-templates"),
      QStringLiteral("administration: print the shared reply templates of --database, then exit"));
  const QCommandLineOption changeTemplate(
      QStringLiteral("change-template"),
      QStringLiteral("administration: replace shared reply template ID of --database, then exit"),
      QStringLiteral("ID=TITLE=TEXT"));
  const QCommandLineOption removeTemplate(
      QStringLiteral("remove-template"),
      QStringLiteral("administration: remove shared reply template ID of --database, then exit"),
      QStringLiteral("ID"));
  const QCommandLineOption listDatabase(
      QStringLiteral("list-database"),
      QStringLiteral("PostgreSQL: send list queries to this server (a streaming standby, or "
                     "several hosts with target_session_attrs=prefer-standby) while it has "
                     "the operator's own changes and is not too far behind; changes go to "
                     "--database"),
      QStringLiteral("STORE"));
  const QCommandLineOption listenDatabase(
      QStringLiteral("listen-database"),
      QStringLiteral("PostgreSQL: listen for the store's changes on this server (its address, "
                     "as a URI or key=value; the login stays --database's) where --database "
                     "goes through a pooler in transaction mode, which does not keep a LISTEN"),
      QStringLiteral("STORE"));
  const QCommandLineOption listMaxLag(
      QStringLiteral("list-max-lag"),
      QStringLiteral("with --list-database: a standby further behind than this is not used "
                     "for lists (default: 5)"),
      QStringLiteral("SECONDS"));
  // The parser knows only the options handed over here. One that is declared above but left out of
  // this list is refused as unknown when it is typed.
  parser.addOptions({database,       worker,       screenshot,  trace,         undoMinutes,
                     initStore,      demoData,     addOperator, restoreEntry,  listDeleted,
                     restoreDeleted, deletedBy,    deletedFrom, deletedTo,     dryRun,
                     listLocks,      endSession,   addTemplate, listTemplates, changeTemplate,
                     removeTemplate, listDatabase, listMaxLag,  listenDatabase});

  ParsedOptions parsed;
  // Marks the shared result as an error and returns a copy of it, so each check below can leave
  // with a single return.
  const auto fail = [&parsed](const QString& message) {
    parsed.outcome = ParsedOptions::Outcome::Error;
    parsed.message = message;
    return parsed;
  };
  // parse() only reports a problem, where process() would print it and end the program, so the
  // caller decides how the operator is told. An unknown option is an error even beside --help,
  // because this comes first.
  if (!parser.parse(arguments)) {
    return fail(parser.errorText());
  }
  if (parser.isSet(help)) {
    parsed.outcome = ParsedOptions::Outcome::Help;
    // Before the QApplication exists Qt cannot name the program itself.
    parsed.message = parser.helpText().replace(QStringLiteral("<executable_name>"),
                                               QFileInfo(arguments.value(0)).fileName());
    return parsed;
  }
  if (!parser.positionalArguments().isEmpty()) {
    return fail(
        QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first()));
  }
  // Counts different commands, not how often one is typed: --init-store given twice counts once,
  // and value() then returns the last one. A new administration command must join this list, or it
  // would be taken for a normal run.
  int adminCommands = 0;
  for (const QCommandLineOption* command :
       {&initStore, &restoreEntry, &listDeleted, &restoreDeleted, &listLocks, &endSession,
        &addTemplate, &listTemplates, &changeTemplate, &removeTemplate}) {
    if (parser.isSet(*command)) ++adminCommands;
  }
  if (adminCommands > 1) {
    return fail(
        QStringLiteral("--init-store、--restore-entry、--list-deleted、--restore-deleted、"
                       "--list-locks、--end-session 和常用回复的管理命令一次只能用一个"));
  }
  // Options that only refine a command are refused without it instead of being ignored, so that a
  // forgotten --init-store is noticed.
  if (!parser.isSet(initStore) && (parser.isSet(demoData) || parser.isSet(addOperator))) {
    return fail(QStringLiteral("--demo-data 和 --add-operator 只能与 --init-store 一起使用"));
  }
  // This matters most for --dry-run: typed without its command, it must not look as if it had any
  // effect.
  if (!parser.isSet(restoreDeleted) && (parser.isSet(deletedBy) || parser.isSet(deletedFrom) ||
                                        parser.isSet(deletedTo) || parser.isSet(dryRun))) {
    return fail(
        QStringLiteral("--deleted-by、--deleted-from、--deleted-to 和 --dry-run 只能与 "
                       "--restore-deleted 一起使用"));
  }
  if (adminCommands == 1) {
    if (parser.isSet(worker) || parser.isSet(screenshot) || parser.isSet(trace)) {
      return fail(
          QStringLiteral("管理命令不打开工作台，不能与 --worker、--screenshot、--trace 一起使用"));
    }
    AdminCommand& admin = parsed.admin;
    parsed.outcome = ParsedOptions::Outcome::Admin;
    // Handled before the check for --database, because this command carries its target in its own
    // value while the other commands need --database.
    if (parser.isSet(initStore)) {
      if (parser.isSet(database)) {
        return fail(QStringLiteral("--init-store 自带要初始化的库，不能再用 --database"));
      }
      admin.kind = AdminCommand::Kind::InitStore;
      admin.target = parser.value(initStore);
      if (admin.target.isEmpty()) return fail(QStringLiteral("--init-store 需要指定数据库"));
      admin.demoData = parser.isSet(demoData);
      // --add-operator may be repeated. The operators are kept in the order typed, and the first
      // one that cannot be read refuses the whole command.
      for (const QString& text : parser.values(addOperator)) {
        server::SeedData::Operator op;
        const QString wrong = ParseOperator(text, op);
        if (!wrong.isEmpty()) return fail(wrong);
        admin.operators.push_back(op);
      }
      return parsed;
    }
    // Administration never falls back to the default path: the store it works on has to be named.
    // As exactly one command is set and --init-store has already returned, the loop below finds
    // the one name to put in the message.
    if (!parser.isSet(database) || parser.value(database).isEmpty()) {
      QString named;
      for (const QCommandLineOption* command :
           {&restoreEntry, &listDeleted, &restoreDeleted, &listLocks, &endSession, &addTemplate,
            &listTemplates, &changeTemplate, &removeTemplate}) {
        if (parser.isSet(*command)) named = QStringLiteral("--") + command->names().first();
      }
      return fail(QStringLiteral("%1 需要用 --database 指定数据库").arg(named));
    }
    admin.target = parser.value(database);
    // There are three answers: nothing means the command is none of the template ones and the
    // search goes on, an empty text means it was read into admin, and any other text is the error
    // to report.
    if (const std::optional<QString> wrong = ParseTemplateCommand(
            parser, addTemplate, listTemplates, changeTemplate, removeTemplate, admin)) {
      if (!wrong->isEmpty()) return fail(*wrong);
      return parsed;
    }
    if (parser.isSet(listDeleted)) {
      admin.kind = AdminCommand::Kind::ListDeleted;
      return parsed;
    }
    if (parser.isSet(listLocks)) {
      admin.kind = AdminCommand::Kind::ListLocks;
      return parsed;
    }
    if (parser.isSet(endSession)) {
      admin.kind = AdminCommand::Kind::EndSession;
      // The flag catches text that is no number or does not fit an int, and the sign check refuses
      // 0 and negative values, which cannot be the number of a server process.
      bool number = false;
      admin.pid = parser.value(endSession).trimmed().toInt(&number);
      if (!number || admin.pid <= 0) {
        return fail(
            QStringLiteral("--end-session 需要会话的进程号（正整数，见 --list-locks）：“%1”")
                .arg(parser.value(endSession)));
      }
      return parsed;
    }
    if (parser.isSet(restoreDeleted)) {
      admin.kind = AdminCommand::Kind::RestoreDeleted;
      admin.dryRun = parser.isSet(dryRun);
      // At least one condition must narrow the selection, for a dry run as well, so the bare
      // command cannot stand for everything in the archive.
      if (!parser.isSet(deletedBy) && !parser.isSet(deletedFrom) && !parser.isSet(deletedTo)) {
        return fail(
            QStringLiteral("--restore-deleted 需要用 --deleted-by、--deleted-from 或 "
                           "--deleted-to 指定要恢复哪些留言"));
      }
      if (parser.isSet(deletedBy)) {
        const QString by = parser.value(deletedBy).trimmed();
        if (by.isEmpty()) return fail(QStringLiteral("--deleted-by 需要工号"));
        admin.deleted.deletedBy = by.toStdString();
      }
      // The second value of each pair says which end of the range is being read. It makes a date
      // alone in --deleted-to run to the end of its day and picks the field to fill, so the same
      // date given for both covers that day from 00:00:00 to 23:59:59.
      for (const auto& [option, end] :
           {std::pair{&deletedFrom, false}, std::pair{&deletedTo, true}}) {
        if (!parser.isSet(*option)) continue;
        const std::optional<vcl::TDateTime> at = ParseMoment(parser.value(*option), end);
        if (!at) {
          return fail(QStringLiteral("--%1 的时间写法为 yyyy-MM-dd、yyyy-MM-dd hh:mm 或 "
                                     "yyyy-MM-dd hh:mm:ss：“%2”")
                          .arg(option->names().first(), parser.value(*option)));
        }
        (end ? admin.deleted.to : admin.deleted.from) = at;
      }
      // The comparison needs both ends; a range open on one side passes. Equal times pass too and
      // select that single moment.
      if (admin.deleted.from && admin.deleted.to && *admin.deleted.to < *admin.deleted.from) {
        return fail(QStringLiteral("--deleted-from 的时间晚于 --deleted-to，没有留言可恢复"));
      }
      return parsed;
    }
    // Only --restore-entry can still be set here, since one command was counted and the others
    // have returned. A new command needs its own branch above this line, or its value would be
    // read as an entry number.
    admin.kind = AdminCommand::Kind::RestoreEntry;
    bool number = false;
    admin.entryId = parser.value(restoreEntry).trimmed().toLongLong(&number);
    if (!number || admin.entryId <= 0) {
      return fail(QStringLiteral("--restore-entry 需要留言的编号（正整数）：“%1”")
                      .arg(parser.value(restoreEntry)));
    }
    return parsed;
  }
  Options& options = parsed.options;
  // The number stays empty when --worker is absent, which is allowed; only an option given with a
  // blank value is refused.
  options.workerNo = parser.value(worker).trimmed();
  if (parser.isSet(worker) && options.workerNo.isEmpty()) {
    return fail(QStringLiteral("--worker needs a worker number"));
  }
  if (parser.isSet(database) && parser.value(database).isEmpty()) {
    return fail(QStringLiteral("--database needs a file name or :memory:"));
  }
  if (parser.isSet(screenshot) && parser.value(screenshot).isEmpty()) {
    return fail(QStringLiteral("--screenshot needs a file name"));
  }
  // The default path is worked out only when --database is absent, so naming a store does not
  // create the default folder.
  options.databasePath = parser.isSet(database) ? parser.value(database) : DefaultDatabasePath();
  options.screenshotPath = parser.value(screenshot);
  options.trace = parser.isSet(trace);
  // Without the option, the value that Options starts with stays. The range includes both ends: 0
  // and 1440 are accepted, 1441 is not.
  if (parser.isSet(undoMinutes)) {
    bool number = false;
    options.undoMinutes = parser.value(undoMinutes).trimmed().toInt(&number);
    if (!number || options.undoMinutes < 0 || options.undoMinutes > kMaxUndoMinutes) {
      return fail(QStringLiteral("--undo-minutes 需要 0 至 %1 之间的分钟数：“%2”")
                      .arg(kMaxUndoMinutes)
                      .arg(parser.value(undoMinutes)));
    }
  }
  // Reads databasePath, so it must come after that has been set above. Both targets have to be
  // PostgreSQL ones, and a refusal here comes before any connection is tried.
  if (parser.isSet(listDatabase)) {
    if (server::KindOf(options.databasePath.toStdString()).Name() != "PostgreSQL" ||
        server::KindOf(parser.value(listDatabase).toStdString()).Name() != "PostgreSQL") {
      return fail(
          QStringLiteral("--list-database 只用于 PostgreSQL 库：--database 和它都须是 "
                         "PostgreSQL 的连接串"));
    }
    options.listDatabase = parser.value(listDatabase);
  }
  if (parser.isSet(listenDatabase)) {
    if (server::KindOf(options.databasePath.toStdString()).Name() != "PostgreSQL") {
      return fail(
          QStringLiteral("--listen-database 只用于 PostgreSQL 库：--database 须是 "
                         "PostgreSQL 的连接串"));
    }
    options.listenDatabase = parser.value(listenDatabase);
  }
  if (parser.isSet(listMaxLag)) {
    bool number = false;
    options.listMaxLagSeconds = parser.value(listMaxLag).toInt(&number);
    // One message covers three refusals: text that is no whole number, a negative value, and the
    // option without --list-database, which it refines. Zero is accepted.
    if (!number || options.listMaxLagSeconds < 0 || !parser.isSet(listDatabase)) {
      return fail(QStringLiteral("--list-max-lag 须是不小于 0 的秒数，并与 --list-database 同用"));
    }
  }
  // The outcome is not set on this path, so a normal run is reported by the value that
  // ParsedOptions starts with.
  return parsed;
}

}  // namespace workstation
