#pragma once

#include <QString>
#include <QStringList>

namespace workstation {

// What the workstation is started with.
struct Options {
  QString databasePath;  // a SQLite file, ":memory:", or a PostgreSQL connection string
  QString workerNo;      // empty: the store's login, or 8001 on a SQLite store
  QString screenshotPath;  // empty: run interactively
  bool trace = false;      // request trace on standard error
};

// The outcome of reading the command line: options to run with, the help
// text the operator asked for, or why the command line is wrong.
struct ParsedOptions {
  enum class Outcome { Run, Help, Error };
  Outcome outcome = Outcome::Run;
  Options options;
  QString message;  // help text or error, with Help and Error
};

// Reads the command line (arguments[0] is the program). Without --database
// the store lives in the user's application-data folder, which is created.
ParsedOptions ParseOptions(const QStringList& arguments);

// The default store file: <AppDataLocation>/useridea.sqlite, folder created.
QString DefaultDatabasePath();

}  // namespace workstation
