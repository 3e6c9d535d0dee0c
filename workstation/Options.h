#pragma once

#include <QString>
#include <QStringList>

#include "workstation/AdminCommands.h"

namespace workstation {

// What the workstation is started with.
struct Options {
  QString databasePath;    // a SQLite file, ":memory:", or a PostgreSQL connection string
  QString workerNo;        // empty: the store's login, or 8001 on a SQLite store
  QString screenshotPath;  // empty: run interactively
  bool trace = false;      // request trace on standard error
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

// Reads the command line (arguments[0] is the program). Without --database
// the store lives in the user's application-data folder, which is created.
ParsedOptions ParseOptions(const QStringList& arguments);

// Reads one --add-operator value, [ROLE=]WORKER[,NAME[,CITY]]: the database
// role (empty without "ROLE="), a worker number of at most 10 letters and
// digits, the name (default: the worker number) and the home region. Returns
// why it is wrong, or an empty string.
QString ParseOperator(const QString& text, server::SeedData::Operator& op);

// The default store file: <AppDataLocation>/useridea.sqlite, folder created.
QString DefaultDatabasePath();

}  // namespace workstation
