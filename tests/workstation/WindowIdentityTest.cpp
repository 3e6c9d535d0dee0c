// How the workstation's windows show on the desktop: the project's icon on
// every window, MDI child and message box (never Qt's logo), the desktop
// entry naming the windows' class and icon, and message-box titles whole
// as the window manager shows them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSettings>
#include <QtTest/QTest>
#include <cstdlib>
#include <functional>

#include "tests/support/ModalDriver.h"
#include "tests/workstation/ModuleHost.h"
#include "workstation/ApplicationSetup.h"
#include "workstation/MainWindow.h"
#include "workstation/OperatorDialogs.h"

namespace workstation_testing {
namespace {

// The icon's colours (dist/net.useridea.Workstation.svg) and Qt's logo's.
const QColor kIconBlue(0x2f, 0x6f, 0xb3);
const QColor kQtGreen(0x41, 0xcd, 0x52);

bool Near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
             std::abs(a.blue() - b.blue()) <
         40;
}

// How many pixels of the image are near the colour.
int PixelsNear(const QImage& image, const QColor& colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (Near(image.pixelColor(x, y), colour)) ++count;
    }
  }
  return count;
}

TEST(WindowIdentityTest, TheApplicationsIconIsTheProjectsIcon) {
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull()) << "no icon: is Qt's SVG icon engine (libqt6svg6) installed?";
  const QImage image = icon.pixmap(48).toImage();
  ASSERT_EQ(image.width(), 48);
  // The rounded square's left band, beside the speech bubble.
  EXPECT_TRUE(Near(image.pixelColor(5, 24), kIconBlue))
      << image.pixelColor(5, 24).name().toStdString();
  EXPECT_TRUE(Near(image.pixelColor(24, 16), Qt::white)) << "the bubble";

  ModuleHost module;
  EXPECT_EQ(module.host.Window().windowIcon().cacheKey(), icon.cacheKey());
}

TEST(WindowIdentityTest, TheDesktopEntryNamesTheWindowsClassAndIcon) {
  ASSERT_TRUE(QFile::exists(QStringLiteral(DESKTOP_ENTRY)));
  QSettings entry(QStringLiteral(DESKTOP_ENTRY), QSettings::IniFormat);
  entry.beginGroup(QStringLiteral("Desktop Entry"));
  // On X11 Qt gives windows the class (WM_CLASS) of the application's name;
  // on Wayland the application id of the desktop file name.
  EXPECT_EQ(entry.value(QStringLiteral("StartupWMClass")).toString(),
            QCoreApplication::applicationName());
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("net.useridea.Workstation"));
  EXPECT_EQ(QStringLiteral(DESKTOP_ENTRY).section(QLatin1Char('/'), -1),
            QGuiApplication::desktopFileName() + QStringLiteral(".desktop"));
  EXPECT_EQ(entry.value(QStringLiteral("Icon")).toString(), QGuiApplication::desktopFileName());
}

TEST(WindowIdentityTest, AMaximizedChildShowsTheProjectsIconNotQtsLogo) {
  ModuleHost module;
  ASSERT_NE(module.OpenFeedbackWindow(), nullptr);
  QMdiSubWindow* child = module.host.Window().MdiArea()->activeSubWindow();
  ASSERT_NE(child, nullptr);
  child->showMaximized();
  QApplication::processEvents();
  // A maximized child's system menu sits in the menu bar's left corner.
  QWidget* corner = module.host.Window().menuBar()->cornerWidget(Qt::TopLeftCorner);
  ASSERT_NE(corner, nullptr);
  ASSERT_TRUE(corner->isVisible());
  const QImage shown = corner->grab().toImage();
  EXPECT_EQ(PixelsNear(shown, kQtGreen), 0) << "Qt's logo in the menu bar";
  EXPECT_GT(PixelsNear(shown, kIconBlue), shown.width() * shown.height() / 4);
  EXPECT_EQ(child->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

// The main window's title as the window manager shows it names the
// workstation once: alone, or after the maximized module window's title.
TEST(WindowIdentityTest, TheMainWindowsTitleNamesTheWorkstationOnce) {
  ModuleHost module;
  workstation::MainWindow& window = module.host.Window();
  EXPECT_EQ(workstation::ShownTitle(window.windowTitle()), QStringLiteral("客服工作台"));
  ASSERT_NE(module.OpenFeedbackWindow(), nullptr);
  QMdiSubWindow* child = window.MdiArea()->activeSubWindow();
  ASSERT_NE(child, nullptr);
  const struct {
    const char* state;
    std::function<void()> bring;
    const char* shown;
  } states[] = {{"maximized", [child] { child->showMaximized(); }, "用户心语 — 客服工作台"},
                {"restored", [child] { child->showNormal(); }, "客服工作台"},
                {"maximized again", [child] { child->showMaximized(); }, "用户心语 — 客服工作台"}};
  for (const auto& state : states) {
    state.bring();
    QApplication::processEvents();
    EXPECT_EQ(workstation::ShownTitle(window.windowTitle()), QString::fromUtf8(state.shown))
        << state.state;
  }
}

// Each box is at least as wide as its title as a window manager draws it
// (bold), with the title bar's icon and three buttons beside it.
TEST(WindowIdentityTest, MessageBoxTitlesAreWhole) {
  struct Box {
    const char* title;
    std::function<void()> show;
  };
  const Box boxes[] = {
      {"提示 — 客服工作台",
       [] { workstation::AnswerWithMessageBox(workstation::OperatorDialog::Notice, "请选择！"); }},
      {"请确认 — 客服工作台",
       [] { workstation::AnswerWithMessageBox(workstation::OperatorDialog::Question, "删除？"); }},
      {"客服工作台", [] { workstation::ShowStartRefusal(QStringLiteral("无法登录。")); }},
  };
  QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
  titleFont.setBold(true);
  for (const Box& box : boxes) {
    const QString title = QString::fromUtf8(box.title);
    SCOPED_TRACE(box.title);
    int width = 0;
    QString shownTitle;
    testing_host::OnNextModal([&](QDialog* dialog) {
      width = dialog->width();
      shownTitle = workstation::ShownTitle(dialog->windowTitle());
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    box.show();
    EXPECT_EQ(shownTitle, title);
    EXPECT_GE(width, QFontMetrics(titleFont).horizontalAdvance(title) + 100);
  }
}

}  // namespace
}  // namespace workstation_testing
