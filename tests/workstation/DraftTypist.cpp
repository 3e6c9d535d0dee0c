// Types a reply draft on and on through the workstation's draft file, as an
// operator would, saying on standard output what it has typed; the test
// kills it with SIGKILL. Arguments: folder, store target, worker.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <string>

#include "workstation/ReplyDrafts.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 4) return 2;
  workstation::ReplyDrafts drafts(argv[1], argv[2], argv[3]);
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
