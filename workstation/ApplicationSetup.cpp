#include "workstation/ApplicationSetup.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <QtGlobal>
#include <algorithm>

// The resources are in a static library: loaded by name, at global scope.
static void LoadWorkstationResources() { Q_INIT_RESOURCE(workstation); }

namespace workstation {

const char kDisplayName[] = "客服工作台";
const char kApplicationName[] = "workstation";
const char kDesktopFileName[] = "net.useridea.Workstation";
const char kIconResource[] = ":/icons/net.useridea.Workstation.svg";

namespace {

// Beside its title a window manager draws the window's icon and its
// buttons, which take about this much of the title bar.
constexpr int kTitleBarButtonsWidth = 120;

// Widens each message box before it is laid out for its showing, so that
// the title the window manager shows ("提示 — 客服工作台": Qt adds the
// display name) is not cut. A message box sizes itself for its texts and
// its bare title only.
class MessageBoxTitleRoom : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* box = qobject_cast<QMessageBox*>(watched)) MakeRoom(*box);
    }
    return false;
  }

 private:
  static void MakeRoom(QMessageBox& box) {
    // The buttons' row spans the box: its least width makes the box's.
    auto* buttons = box.findChild<QDialogButtonBox*>(QStringLiteral("qt_msgbox_buttonbox"));
    if (buttons == nullptr || box.layout() == nullptr) return;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);  // as window managers draw titles
    const int title = QFontMetrics(font).horizontalAdvance(ShownTitle(box.windowTitle()));
    const QMargins margins = box.layout()->contentsMargins();
    buttons->setMinimumWidth(std::max(
        buttons->minimumWidth(), title + kTitleBarButtonsWidth - margins.left() - margins.right()));
  }
};

}  // namespace

QString ShownTitle(const QString& title) {
  const QString name = QGuiApplication::applicationDisplayName();
  if (name.isEmpty() || title.endsWith(name)) return title.isEmpty() ? name : title;
  return title.isEmpty() ? name : title + QStringLiteral(" — ") + name;
}

namespace {

void UseChineseLocale(QApplication& application) {
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QLocale::setDefault(chinese);
  auto* translator = new QTranslator(&application);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
    qWarning("Qt's Chinese translation qtbase_zh_CN is not in %s (Debian: qt6-translations-l10n)",
             qUtf8Printable(folder));
    delete translator;
    return;
  }
  QApplication::installTranslator(translator);
}

// 12 pixels at 96 dpi, as the designed windows give their font.
constexpr int kSongPointSize = 9;

// The windows are designed in "宋体", a Song face at 12 pixels whose widths
// their columns and buttons are laid out for. Without one, fontconfig falls
// back to a wider sans face and texts are cut off. Of the Song faces Debian
// ships, Noto Serif CJK SC (fonts-noto-cjk) draws its digits as dark as its
// Chinese at that size; AR PL UMing's digits are hairlines, which made the
// list's numbers its faintest text, so it only stands in without Noto.
void SubstituteSongFace() {
  QFont::insertSubstitutions(
      QStringLiteral("宋体"),
      {QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
       QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL SungtiL GB")});
  // The module's designed windows name "宋体" themselves; a window made in
  // code (the main window, its docks, the work-order form, a module's
  // history or chooser) inherits no font from its parent, only the
  // application's, which is this one so that every window reads alike.
  QApplication::setFont(QFont(QStringLiteral("宋体"), kSongPointSize));
}

}  // namespace

void SetUpApplication(QApplication& application) {
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
  QGuiApplication::setApplicationDisplayName(QString::fromUtf8(kDisplayName));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
  LoadWorkstationResources();
  QApplication::setWindowIcon(QIcon(QString::fromLatin1(kIconResource)));
  application.installEventFilter(new MessageBoxTitleRoom(&application));
  UseChineseLocale(application);
  SubstituteSongFace();
}

}  // namespace workstation
