#include "workstation/Options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace workstation {

QString DefaultDatabasePath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(folder);
  return folder + QStringLiteral("/useridea.sqlite");
}

ParsedOptions ParseOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Customer-service workstation: loads the 用户心语 module and serves it."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption database(QStringLiteral("database"),
                                    QStringLiteral("the store: a SQLite file, :memory:, or a "
                                                   "PostgreSQL connection URI (postgresql://...) "
                                                   "or key=value string (default: %1)")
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
  parser.addOptions({database, worker, screenshot, trace});

  ParsedOptions parsed;
  const auto fail = [&parsed](const QString& message) {
    parsed.outcome = ParsedOptions::Outcome::Error;
    parsed.message = message;
    return parsed;
  };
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
  Options& options = parsed.options;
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
  options.databasePath = parser.isSet(database) ? parser.value(database) : DefaultDatabasePath();
  options.screenshotPath = parser.value(screenshot);
  options.trace = parser.isSet(trace);
  return parsed;
}

}  // namespace workstation
