#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "server/store/StoreKind.h"
#include "workstation/AdminCommands.h"

namespace workstation {

// What the workstation is started with.
struct Options {
  QString databasePath;       // the store's target, as server::ResolveTarget reads it
  QString workerNo;           // empty: the store's login, or 8001 on a store without logins
  QString screenshotPath;     // empty: run interactively
  bool trace = false;         // request trace on standard error
  bool openUserIdea = false;  // the 用户心语 window opened at start, as its menu item opens it
  // How long after a delete its worker may undo it, on a store that keeps
  // no window of its own.
  int undoMinutes = 5;
  // The options of the store's kind (server::StoreKind::Options) by name,
  // for the kind to read when it opens the store.
  server::StoreSettings storeSettings;
};

// The outcome of reading the command line: options to run with, an
// administrator's command to run instead, the help text the operator asked
// for, or why the command line is wrong.
struct ParsedOptions {
  enum class Outcome { Run, Admin, Help, Error };
  Outcome outcome = Outcome::Run;
  Options options;
  AdminCommand admin;  // with Admin
  QString message;     // help text or error, with Help and Error
};

// The command line as the workstation reads it. A store named with a
// password (--database or --init-store, or an option of a kind that names
// a store too) would stay readable to every user in the process list for
// the whole session: the kind takes the password out of the target
// (server::StoreKind::TakePassword) and keeps it where its connections find
// it and only the owner can read it (KeepPassword), the argument's bytes in
// `argv` are overwritten with the target without it (cut short with "..."
// where it does not fit), and the returned arguments name that target in
// full. Call it before anything reads `argv`, QApplication included.
QStringList TakeArguments(int argc, char** argv);

// Reads the command line (arguments[0] is the program). Without --database
// the store lives in the user's application-data folder, which is created.
ParsedOptions ParseOptions(const QStringList& arguments);

// Reads one --add-operator value, [ROLE=]WORKER[,NAME[,CITY]]: the database
// role (empty without "ROLE="), a worker number of at most 10 letters and
// digits, the name (default: the worker number) and the home region. Returns
// why it is wrong, or an empty string.
QString ParseOperator(const QString& text, server::SeedData::Operator& op);

// A moment given on the command line: "yyyy-MM-dd hh:mm:ss",
// "yyyy-MM-dd hh:mm", or a date alone, which stands for its first second,
// or its last with `endOfDay`. Nothing when the text is none of these.
std::optional<vcl::TDateTime> ParseMoment(const QString& text, bool endOfDay);

// The default store file: <AppDataLocation>/useridea.sqlite, folder created.
QString DefaultDatabasePath();

}  // namespace workstation
