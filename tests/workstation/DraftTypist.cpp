// A seat's drafts in a process of its own, for the drafts tests.
// Arguments: folder, store target, worker, then the steps to run.
//
// With no steps it types a reply draft on and on, as an operator would,
// saying on standard output what it has typed, until the test kills it with
// SIGKILL. Otherwise it runs the steps in order and says on standard output
// what it was asked to read and each line the drafts told ("troubled …",
// "kept-again …", "notice …"):
//   small-disk:<bytes>   the folder becomes a tmpfs of that size of this
//                        process's own (first step only)
//   fill                 the folder's disk is filled
//   unfill               and has room again
//   keep:<id>:<text>     keep:<id>:x<count> keeps <count> x's
//   flush                written now
//   reopen               gone, and made again as by the next start
//   draft:<id>           says "draft <id> <text>" (x<count> for x's only)
//   file:<id>            says "file <id> <SHA-256 of the file's bytes>", or "file <id> none"
//   names                says "names" and the names in the store's and worker's folder
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/SmallDisk.h"
#include "workstation/ReplyDrafts.h"

namespace {

using workstation::ReplyDrafts;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::unique_ptr<ReplyDrafts> Open(char** argv) {
  auto drafts = std::make_unique<ReplyDrafts>(argv[1], argv[2], argv[3]);
  QObject::connect(drafts.get(), &ReplyDrafts::troubled,
                   [](const QString& line) { Say("troubled " + line.toStdString()); });
  QObject::connect(drafts.get(), &ReplyDrafts::keptAgain,
                   [](const QString& line) { Say("kept-again " + line.toStdString()); });
  QObject::connect(drafts.get(), &ReplyDrafts::notice,
                   [](const QString& line) { Say("notice " + line.toStdString()); });
  QCoreApplication::processEvents();  // what it found at start
  return drafts;
}

// "a:b:c" split at its first two colons.
std::vector<std::string> Parts(const std::string& step) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (int n = 0; n < 2; ++n) {
    const std::size_t colon = step.find(':', start);
    if (colon == std::string::npos) break;
    parts.push_back(step.substr(start, colon - start));
    start = colon + 1;
  }
  parts.push_back(step.substr(start));
  return parts;
}

int Run(int argc, char** argv) {
  std::unique_ptr<ReplyDrafts> drafts = Open(argv);
  for (int n = 4; n < argc; ++n) {
    const std::vector<std::string> step = Parts(argv[n]);
    if (step[0] == "fill") {
      test_support::FillDisk(argv[1]);
    } else if (step[0] == "unfill") {
      QFile::remove(QDir(argv[1]).filePath("filler"));
    } else if (step[0] == "names") {
      const QStringList names =
          QDir(drafts->Folder())
              .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDir::Name);
      Say(("names " + names.join(' ')).toStdString());
    } else if (step[0] == "keep" && step.size() == 3) {
      const bool counted = step[2].size() > 1 && step[2][0] == 'x' &&
                           step[2].find_first_not_of("0123456789", 1) == std::string::npos;
      drafts->Keep(step[1], counted ? std::string(std::stoul(step[2].substr(1)), 'x') : step[2]);
    } else if (step[0] == "flush") {
      drafts->Flush();
    } else if (step[0] == "reopen") {
      drafts.reset();
      drafts = Open(argv);
    } else if (step[0] == "draft" && step.size() == 2) {
      const std::string text = drafts->Draft(step[1]);
      const bool xs = !text.empty() && text.find_first_not_of('x') == std::string::npos;
      Say("draft " + step[1] + " " + (xs ? "x" + std::to_string(text.size()) : text));
    } else if (step[0] == "file" && step.size() == 2) {
      QFile file(drafts->FileOf(step[1]));
      Say("file " + step[1] + " " +
          (file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                     .toHex()
                     .toStdString()
               : std::string("none")));
    } else if (step[0] != "small-disk" || n != 4) {
      Say("unknown step " + std::string(argv[n]));
      return 2;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  // Before Qt, while this process has one thread.
  if (argc > 4 && Parts(argv[4])[0] == "small-disk" &&
      !test_support::MountSmallDisk(argv[1], std::stoul(Parts(argv[4]).back()))) {
    Say("no tmpfs could be mounted");
    return 3;
  }
  QCoreApplication app(argc, argv);
  if (argc > 4) return Run(argc, argv);
  ReplyDrafts drafts(argv[1], argv[2], argv[3]);
  int typed = 0;
  QTimer key;
  QObject::connect(&key, &QTimer::timeout, [&] {
    ++typed;
    drafts.Keep("101", "回复草稿 " + std::to_string(typed));
    std::printf("%d\n", typed);
    std::fflush(stdout);
  });
  key.start(10);
  return QCoreApplication::exec();
}
