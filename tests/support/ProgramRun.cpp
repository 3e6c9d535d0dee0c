/*
 * Starts a child process, gives it a minute to finish and returns its exit code with both output
 * streams decoded as UTF-8.
 */
#include "tests/support/ProgramRun.h"

#include <QProcess>

ProgramRun RunProgram(const QString& program, const QStringList& arguments,
                      const QStringList& environment) {
  QProcess process;
  QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
  for (const QString& entry : environment) {
    // Splits at the first '=' only, so A=b=c sets A to b=c.
    variables.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
  }
  process.setProcessEnvironment(variables);
  process.start(program, arguments);
  ProgramRun run;
  if (!process.waitForFinished(60'000)) {
    process.kill();
    process.waitForFinished();
  } else if (process.exitStatus() == QProcess::NormalExit) {
    run.exitCode = process.exitCode();
  }
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}
