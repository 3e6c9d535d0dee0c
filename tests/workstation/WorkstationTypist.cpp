// The workstation on the store file given, its feedback window open and the
// reply dialog open on the first entry of the default list, typing "x" into
// the reply on and on and saying on standard output how many it has typed;
// the drafts test kills it with SIGKILL.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "platform/ui/Handles.h"
#include "workstation/MainWindow.h"
#include "workstation/ServerSession.h"
#include "workstation/Workstation.h"

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("workstation"));
  QApplication app(argc, argv);
  if (argc != 2) return 2;
  workstation::Options options;
  options.databasePath = QString::fromLocal8Bit(argv[1]);
  workstation::Workstation host(options, QStringLiteral(USERIDEA_MODULE));
  host.Session().SetAnswerer([](workstation::OperatorDialog, const QString&) { return true; });
  host.Window().show();
  const workstation::ShowResult opened = host.Window().OpenUserIdea();
  QWidget* form = vcl::FindControl(opened.window);
  if (form == nullptr) return 3;
  int typed = 0;
  QTimer key;
  QObject::connect(&key, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    auto* reply = dialog != nullptr ? dialog->findChild<QPlainTextEdit*>("teDbMemAnsw") : nullptr;
    if (reply == nullptr) return;
    reply->setFocus();
    QTest::sendKeyEvent(QTest::KeyAction::Click, reply, Qt::Key_X, 'x', Qt::NoModifier);
    std::printf("%d\n", ++typed);
    std::fflush(stdout);
  });
  key.start(10);
  form->findChild<QPushButton*>("teBtnAnsw")->click();  // modal: typed into until killed
  return 4;
}
