#pragma once

#include <QString>
#include <QStringList>

// Runs a program to its end, as a test that checks what an executable prints
// and how it exits; the child inherits the test's environment, with the
// NAME=value entries of `environment` added.
struct ProgramRun {
  int exitCode = -1;  // -1: it crashed or did not end within a minute
  QString out, err;
};
ProgramRun RunProgram(const QString& program, const QStringList& arguments,
                      const QStringList& environment = {});
