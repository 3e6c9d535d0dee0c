/*
 * Starts a workstation process for each seat and one writer beside them, waits for them, and
 * compares what they said was done with what the store holds. Run sends each process's output to
 * files in a temporary directory, and Read turns those lines into a Report once the process has
 * been waited for. ExpectSound then asks the StoredChanges for a row behind each reported change.
 * The link between the two halves is plain text, so the parsing here must change together with the
 * lines the programs print.
 */
#include "tests/workstation/StressDrill.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>

namespace stress {

namespace {

// How long a drill may take for each thousand cycles before it counts as
// hung: some ten times what it takes on an idle machine.
constexpr std::chrono::seconds kHangAfterPerThousand{100};

// "FLAG [PARAMETERS] -> done": a request the workstation told the window
// was done, as its request trace writes it.
bool Done(std::string_view line, std::string_view flag, std::string& parameters) {
  const std::string head = std::string(flag) + " [";
  const std::size_t at = line.find(head);
  // Searched from the right, so an answer that itself contains the marker is not cut short.
  // "USER_IDEA_DELETE [12] -> done" gives "12".
  const std::size_t end = line.rfind("] -> done");
  if (at == std::string_view::npos || end == std::string_view::npos || end < at) return false;
  parameters = std::string(line.substr(at + head.size(), end - at - head.size()));
  return true;
}

// Splits at each '~' and keeps empty fields: "a~~b" gives three. Even an empty text gives one
// field, so the first can be read without a check.
std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('~', from)) != std::string::npos; from = at + 1) {
    fields.push_back(text.substr(from, at - from));
  }
  fields.push_back(text.substr(from));
  return fields;
}

void Read(Report& report, const std::string& by, const QByteArray& out, const QByteArray& err) {
  for (const QByteArray& raw : out.split('\n') + err.split('\n')) {
    const std::string line = raw.toStdString();
    std::string parameters;
    if (line.starts_with("replied ")) {  // the writer's
      // In "replied 12 thanks" the id starts at 8, after the word and its space; the next space is
      // at 10, so the id is "12" and the text "thanks". The line names no worker, hence `by`.
      const std::size_t space = line.find(' ', 8);
      report.replies.push_back({std::stoll(line.substr(8, space - 8)), line.substr(space + 1), by});
    } else if (Done(line, "USER_IDEA_UPDATE", parameters)) {
      // The answer comes first, the worker third and the entry's id fourth. The worker is taken
      // from the request itself, not from the seat.
      const std::vector<std::string> f = Fields(parameters);
      if (f.size() == 4) report.replies.push_back({std::stoll(f[3]), f[0], f[2]});
    } else if (Done(line, "USER_IDEA_UNDO_DELETE", parameters)) {
      report.undos.push_back({std::stoll(Fields(parameters)[0]), by});
    } else if (Done(line, "USER_IDEA_DELETE", parameters)) {
      report.deletes.push_back({std::stoll(parameters), by});
    } else if (line.starts_with("error: ")) {
      // Refused as it should be: a colleague changed it first, or a shared
      // store's limit of changes a minute was reached.
      const std::string message = line.substr(7);
      // Refusals are told from faults by the wording alone. If the workstation's messages change,
      // these must follow, or ordinary refusals will fail the test as errors.
      const bool refused = message.find("请重新查询后再操作") != std::string::npos ||
                           message.find("修改过于频繁") != std::string::npos;
      (refused ? report.refusals : report.errors).push_back(message);
    } else if (line.find("上一个数据库请求还没有完成") != std::string::npos) {
      ++report.waitRefusals;
    } else if (line.starts_with("cycles ")) {
      // A drill prints this line only after its last cycle, so the count stays 0 for one that hung
      // or crashed.
      report.cycles = std::stoi(line.substr(7));
    }
  }
  const QByteArray tail = err.right(2000);
  report.tail = tail.toStdString();
}

// Where process `n` writes its standard output or error, and what it wrote.
QString Output(const QTemporaryDir& home, std::size_t n, const char* stream) {
  return home.filePath(QStringLiteral("process%1.%2").arg(n).arg(QLatin1String(stream)));
}
// A file that cannot be opened reads as empty, so its report lists no changes.
QByteArray Written(const QTemporaryDir& home, std::size_t n, const char* stream) {
  QFile file(Output(home, n, stream));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

std::vector<Report> Run(const std::vector<Seat>& seats, int cycles, const Seat& writer) {
  // The variable wins over the caller's count, and the time limit below is worked out from the
  // result.
  if (const QByteArray asked = qgetenv("USERIDEA_STRESS_CYCLES"); !asked.isEmpty()) {
    cycles = asked.toInt();
  }
  QTemporaryDir home;  // the seats' drafts, away from the user's
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  std::vector<std::unique_ptr<QProcess>> drills;
  for (std::size_t i = 0; i < seats.size(); ++i) {
    // A QProcess can be neither copied nor moved, so the vector holds pointers.
    auto& drill = drills.emplace_back(std::make_unique<QProcess>());
    drill->setProcessEnvironment(environment);
    // Into files, not pipes: a pipe nobody reads while another process is
    // waited for fills up and stops its writer.
    drill->setStandardOutputFile(Output(home, i, "out"));
    drill->setStandardErrorFile(Output(home, i, "err"));
    // Each seat has its own seed, 1000 for the first and 1001 for the second, so the drills choose
    // different actions, yet the same seeds come back in the next run.
    drill->start(
        QStringLiteral(WORKSTATION_DRILL),
        {seats[i].target, seats[i].worker, QString::number(cycles), QString::number(1000 + i)});
  }
  // The writer's files take the number after the last seat: with two seats, process2.
  QProcess writing;
  writing.setProcessEnvironment(environment);
  writing.setStandardOutputFile(Output(home, seats.size(), "out"));
  writing.setStandardErrorFile(Output(home, seats.size(), "err"));
  writing.start(QStringLiteral(DRILL_WRITER), {writer.target, writer.worker, QStringLiteral("7")});

  std::vector<Report> reports;
  // Part thousands round up: 1000 cycles get 100 seconds, 1001 get 200, and the least is 100. The
  // drills run side by side, so they share one deadline and do not get a fresh limit each.
  const auto deadline =
      std::chrono::steady_clock::now() + kHangAfterPerThousand * std::max(1, (cycles + 999) / 1000);
  for (std::size_t i = 0; i < seats.size(); ++i) {
    QProcess& drill = *drills[i];
    Report& report = reports.emplace_back();
    report.program =
        QStringLiteral("workstation %1").arg(QString::fromStdString(seats[i].changesBy));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // At least 1 ms, because QProcess takes a negative time as no limit, and a drill whose turn
    // comes after the deadline would then be waited for without end.
    report.ended = drill.waitForFinished(static_cast<int>(std::max<std::int64_t>(1, left.count())));
    if (!report.ended) {
      drill.kill();
      // Waits for the killed process to be gone before its exit status and files are read.
      drill.waitForFinished();
    }
    report.exitCode = drill.exitStatus() == QProcess::NormalExit ? drill.exitCode() : -1;
    Read(report, seats[i].changesBy, Written(home, i, "out"), Written(home, i, "err"));
  }
  writing.closeWriteChannel();  // the writer stops at the end of its input
  Report& written = reports.emplace_back();
  written.program = QStringLiteral("writer %1").arg(QString::fromStdString(writer.changesBy));
  written.ended = writing.waitForFinished(10000);
  if (!written.ended) writing.kill();
  written.exitCode = writing.exitStatus() == QProcess::NormalExit ? writing.exitCode() : -1;
  Read(written, writer.changesBy, Written(home, seats.size(), "out"),
       Written(home, seats.size(), "err"));
  return reports;
}

// The checks do not stop at the first failure, so one run shows every lost change of every
// process. Refusals are only counted, while each entry in `errors` fails the test.
void ExpectSound(const std::vector<Report>& reports, StoredChanges& store) {
  int cycles = 0, replies = 0, deletes = 0, undos = 0, refusals = 0, waits = 0, lost = 0;
  for (const Report& report : reports) {
    SCOPED_TRACE(report.program.toStdString());
    EXPECT_TRUE(report.ended) << "hung; its last words:\n" << report.tail;
    EXPECT_EQ(report.exitCode, 0) << "crashed or failed; its last words:\n" << report.tail;
    for (const std::string& error : report.errors) ADD_FAILURE() << "the operator saw: " << error;
    for (const ReportedReply& reply : report.replies) {
      // One matching row is enough. The worker is part of the match, so the same text stored under
      // another worker does not count.
      if (store.Replies(reply.id, reply.answ, reply.by) == 0) {
        ++lost;
        ADD_FAILURE() << "reply to " << reply.id << " reported done, not stored: " << reply.answ;
      }
    }
    for (const ReportedChange& removed : report.deletes) {
      if (store.Deletes(removed.id, removed.by, false) == 0) {
        ++lost;
        ADD_FAILURE() << "delete of " << removed.id << " reported done, not archived";
      }
    }
    for (const ReportedChange& undone : report.undos) {
      // Asks for restored rows only: the archive row of the delete alone would not prove the undo.
      if (store.Deletes(undone.id, undone.by, true) == 0) {
        ++lost;
        ADD_FAILURE() << "undo of " << undone.id << " reported done, not restored";
      }
    }
    std::printf("  %s: %d cycles, %zu replies, %zu deletes, %zu undos, %zu refused\n",
                report.program.toUtf8().constData(), report.cycles, report.replies.size(),
                report.deletes.size(), report.undos.size(), report.refusals.size());
    cycles += report.cycles;
    replies += static_cast<int>(report.replies.size());
    deletes += static_cast<int>(report.deletes.size());
    undos += static_cast<int>(report.undos.size());
    refusals += static_cast<int>(report.refusals.size());
    waits += report.waitRefusals;
  }
  std::printf(
      "stress: %zu processes, %d cycles; done: %d replies, %d deletes, %d undos; %d refused "
      "(a colleague first, or too many a minute), %d timer requests refused during another; "
      "%d lost\n",
      reports.size(), cycles, replies, deletes, undos, refusals, waits, lost);
}

}  // namespace stress
