// Qt's own texts read Chinese once the application is set up, and message
// boxes carry the workstation's Chinese name.
#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <memory>

#include "tests/support/ModalDriver.h"
#include "workstation/MainWindow.h"
#include "workstation/Workstation.h"

namespace workstation {
namespace {

struct QtText {
  const char* name;
  // Called inside the running test, so widgets are built then and not when the parameter list is
  // put together.
  std::function<QString()> shown;
  const char* chinese;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the struct's bytes.
void PrintTo(const QtText& text, std::ostream* out) { *out << text.name; }

class QtTextTest : public ::testing::TestWithParam<QtText> {};

TEST_P(QtTextTest, ReadsChinese) {
  EXPECT_EQ(GetParam().shown(), QString::fromUtf8(GetParam().chinese));
}

QString StandardButton(QDialogButtonBox::StandardButton which) {
  QDialogButtonBox box(which);
  // The box owns the button, so the text is copied out before the box is destroyed on return.
  return box.button(which)->text();
}

QString CalendarMonth() {
  QCalendarWidget calendar;
  // A fixed month keeps the expected "十二月" independent of today's date. The button is found by
  // Qt's internal object name; should that change, the empty string returned fails the comparison
  // instead of crashing.
  calendar.setCurrentPage(2026, 12);
  const auto* month = calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
  return month != nullptr ? month->text() : QString();
}

QString FirstEditMenuEntry() {
  QLineEdit edit;
  // The caller owns the menu Qt creates here. An empty menu gives a null first action and so an
  // empty string; "撤消(&U)", a tab and "Ctrl+Z" gives "撤消(&U)".
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  // The entry without its shortcut, which follows a tab.
  return menu->actions().value(0) != nullptr
             ? menu->actions().value(0)->text().section(QLatin1Char('\t'), 0, 0)
             : QString();
}

// The last argument turns each name into part of the test's name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Surfaces, QtTextTest,
    ::testing::Values(
        QtText{"ok_button", [] { return StandardButton(QDialogButtonBox::Ok); }, "确定"},
        QtText{"cancel_button", [] { return StandardButton(QDialogButtonBox::Cancel); }, "取消"},
        QtText{"yes_button", [] { return StandardButton(QDialogButtonBox::Yes); }, "是(&Y)"},
        QtText{"no_button", [] { return StandardButton(QDialogButtonBox::No); }, "否(&N)"},
        QtText{"calendar_month", CalendarMonth, "十二月"},
        QtText{"calendar_weekday", [] { return QLocale().dayName(1, QLocale::ShortFormat); },
               "周一"},
        QtText{"edit_menu_undo", FirstEditMenuEntry, "撤消(&U)"}),
    [](const auto& testParam) { return std::string(testParam.param.name); });

TEST(MessageBoxTitleTest, ErrorBoxIsTitledWithTheWorkstationsName) {
  Options options;
  options.databasePath = QStringLiteral(":memory:");
  Workstation host(options, QStringLiteral("/nonexistent/UserIdea.so"));
  host.Window().show();
  QString title;
  QString button;
  // Set before OpenUserIdea, which does not return while its modal box is open. The handler copies
  // the texts, then rejects the dialog to let that call go on.
  testing_host::OnNextModal([&](QDialog* dialog) {
    title = dialog->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(dialog); box != nullptr && box->defaultButton()) {
      button = box->defaultButton()->text();
    }
    dialog->reject();
  });
  host.Window().OpenUserIdea();  // the module is missing: an error box
  EXPECT_EQ(title, QStringLiteral("客服工作台"));
  EXPECT_EQ(button, QStringLiteral("确定"));
}

}  // namespace
}  // namespace workstation
