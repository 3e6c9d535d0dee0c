// The real workstation on the store given, its feedback window open with the
// live desk on, worked through by a script as a busy operator would, for a
// number of cycles: each cycle moves to a row and then lists again, steps
// down, replies, opens and cancels the reply dialog (a claim and its end),
// or deletes the row and undoes the delete, with pauses of a few
// milliseconds so that the workstation's own timers (the change poll, the
// live list's questions, the claim's renewal) fire between and during the
// requests. Questions are answered yes, any other dialog is closed.
//
//   workstation_drill TARGET WORKER CYCLES SEED      (WORKER "-": the login's)
//
// The request trace goes to standard error: what the workstation told the
// window was done ("USER_IDEA_UPDATE [...] -> done"), which the stress test
// then finds in the store. So do the window's errors ("error: ..."), its
// notices, and at the end "cycles N".
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Handles.h"
#include "workstation/MainWindow.h"
#include "workstation/ServerSession.h"
#include "workstation/Workstation.h"

namespace {

void Say(const char* kind, const QString& text) {
  std::fprintf(stderr, "%s: %s\n", kind, text.toUtf8().constData());
  std::fflush(stderr);
}

// Acts only between requests, as the operator's input does: while one
// runs, the workstation holds input back, and a click made by a timer
// would start a second request.
class Drill {
 public:
  Drill(QWidget& form, const workstation::RequestWait& wait, QString worker, int cycles,
        unsigned seed)
      : form_(form), wait_(wait), worker_(std::move(worker)), cycles_(cycles), random_(seed) {
    grid_ = form_.findChild<QTableView*>(QStringLiteral("teDbgWebFaq"));
    // Whatever modal window is up gets its answer from here, nested as the
    // windows are.
    QObject::connect(&modals_, &QTimer::timeout, [this] { AnswerModal(); });
    modals_.start(5);
  }

  bool Ready() const { return grid_ != nullptr; }

  void Start() {
    // Every entry of the period, replied or not, so the list never runs dry.
    if (auto* notReplied = form_.findChild<QCheckBox*>(QStringLiteral("teCbxNotAnsw"))) {
      notReplied->setChecked(false);
    }
    Click("teBtnQuery");
    QTimer::singleShot(0, [this] { Next(); });
  }

 private:
  enum class Intent { None, Reply, Cancel };

  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  void Click(const char* name) {
    if (auto* button = form_.findChild<QPushButton*>(QString::fromLatin1(name))) button->click();
  }

  void Next() {
    if (wait_.Running()) {
      QTimer::singleShot(1, [this] { Next(); });
      return;
    }
    if (done_ == cycles_) {
      std::fprintf(stderr, "cycles %d\n", done_);
      modals_.stop();
      QApplication::quit();
      return;
    }
    ++done_;
    const int rows = grid_->model()->rowCount();
    if (rows == 0) {
      Click("teBtnQuery");
    } else {
      grid_->selectRow(Below(rows));
      const int action = Below(20);
      if (action < 7) {
        Reply(Intent::Reply);
      } else if (action < 11) {
        Reply(Intent::Cancel);
      } else if (action < 14) {
        Delete();
      } else if (action < 17) {
        Click("teBtnQuery");
      } else {
        QTest::keyClick(grid_, Qt::Key_Down);
      }
    }
    QTimer::singleShot(Below(15), [this] { Next(); });
  }

  void Reply(Intent intent) {
    intent_ = intent;
    Click("teBtnAnsw");  // modal: answered by AnswerModal
    intent_ = Intent::None;
  }

  // Each delete is undone at once, so that the list does not run dry over
  // thousands of cycles.
  void Delete() {
    Click("teBtnDel");
    auto* bar = form_.findChild<QWidget*>(QStringLiteral("UndoDeleteBar"));
    auto* undo =
        bar != nullptr ? bar->findChild<QLabel*>(QStringLiteral("lblUndoDelete")) : nullptr;
    if (undo != nullptr && bar->isVisible()) emit undo->linkActivated(QStringLiteral("undo"));
  }

  void AnswerModal() {
    if (wait_.Running()) return;
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (dialog == nullptr || dialog->objectName() == QStringLiteral("waitDialog")) return;
    std::erase_if(answered_, [](const QPointer<QDialog>& gone) { return gone.isNull(); });
    for (const QPointer<QDialog>& seen : answered_) {
      // Still open after its answer (a refusal was shown): closed now.
      if (seen == dialog) {
        dialog->reject();
        return;
      }
    }
    answered_.emplace_back(dialog);
    if (dialog->objectName() != QStringLiteral("frmAnsw") || intent_ != Intent::Reply) {
      dialog->reject();
      return;
    }
    auto* memo = dialog->findChild<QPlainTextEdit*>(QStringLiteral("teDbMemAnsw"));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("teBtnQuery"));
    if (memo == nullptr || ok == nullptr) {
      dialog->reject();
      return;
    }
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, QStringLiteral("drill %1-%2").arg(worker_).arg(done_));
    ok->click();
  }

  QWidget& form_;
  const workstation::RequestWait& wait_;
  QString worker_;
  int cycles_;
  int done_ = 0;
  std::mt19937 random_;
  QTableView* grid_ = nullptr;
  QTimer modals_;
  Intent intent_ = Intent::None;
  std::vector<QPointer<QDialog>> answered_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("workstation"));
  QApplication app(argc, argv);
  if (argc != 5) {
    std::fprintf(stderr, "usage: workstation_drill TARGET WORKER CYCLES SEED\n");
    return 2;
  }
  workstation::Options options;
  options.databasePath = QString::fromLocal8Bit(argv[1]);
  const QString worker = QString::fromLocal8Bit(argv[2]);
  if (worker != QStringLiteral("-")) options.workerNo = worker;
  options.trace = true;
  workstation::Workstation host(options, QStringLiteral(USERIDEA_MODULE));
  host.App().SetErrorDisplay(
      [](const std::string& message) { Say("error", QString::fromStdString(message)); });
  host.App().SetMessageDisplay(
      [](const std::string& message) { Say("message", QString::fromStdString(message)); });
  host.Session().SetAnswerer([](workstation::OperatorDialog kind, const QString& message) {
    if (kind == workstation::OperatorDialog::Notice) Say("notice", message);
    return true;
  });
  host.Window().resize(1280, 800);
  host.Window().show();
  const workstation::ShowResult opened = host.Window().OpenUserIdea();
  QWidget* form = vcl::FindControl(opened.window);
  if (form == nullptr) return 3;
  Drill drill(*form, host.Session().Wait(), host.Session().WorkerNo(), std::atoi(argv[3]),
              static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)));
  if (!drill.Ready()) return 3;
  drill.Start();
  return app.exec();
}
