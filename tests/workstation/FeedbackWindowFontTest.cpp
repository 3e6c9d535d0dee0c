// The feedback window in the workstation's font setup: "宋体" is a Song
// face, and at the window's design sizes no grid value and no filter-panel
// button text is cut off.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>

#include "tests/workstation/ModuleHost.h"
#include "workstation/MainWindow.h"
#include "workstation/WorkOrderForm.h"

namespace workstation_testing {
namespace {

// Text drawn in an item view cell or a header keeps this margin on each side.
int CellTextMargin(const QWidget* view) {
  return view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}

class FeedbackWindowFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = module.OpenFeedbackWindow();
    ASSERT_NE(form, nullptr);
    grid = form->findChild<QTableView*>(QStringLiteral("teDbgWebFaq"));
    ASSERT_NE(grid, nullptr);
  }

  ModuleHost module;
  QWidget* form = nullptr;
  QTableView* grid = nullptr;
};

TEST_F(FeedbackWindowFontTest, SongFaceStandsInForSimSun) {
  const QFontInfo shown(form->font());
  EXPECT_EQ(form->font().family(), QStringLiteral("宋体"));
  EXPECT_TRUE(shown.family().contains(QStringLiteral("Ming")) ||
              shown.family().contains(QStringLiteral("Sun")) ||
              shown.family().contains(QStringLiteral("Serif CJK")))
      << "宋体 is shown in " << shown.family().toStdString();
  EXPECT_EQ(shown.pixelSize(), 12);
}

// The workstation's own windows read in the feedback window's face: the
// main window's menus, both docks, the work-order form and the reply
// history, none of which names a font of its own.
TEST_F(FeedbackWindowFontTest, TheWorkstationsWindowsShareTheSongFace) {
  const QString song = QFontInfo(form->font()).family();
  workstation::MainWindow& window = module.host.Window();
  workstation::WorkOrderForm workOrder({QStringLiteral("13912345678"), QStringLiteral("网速太慢")},
                                       &window);
  auto* history = form->findChild<QAction*>(QStringLiteral("pmiReplyHistory"));
  ASSERT_NE(history, nullptr);
  history->trigger();
  QApplication::processEvents();
  const std::pair<const char*, QWidget*> windows[] = {
      {"menu bar", window.menuBar()},
      {"客户信息", window.findChild<QWidget*>(QStringLiteral("customerInfoView"))},
      {"工单", window.findChild<QWidget*>(QStringLiteral("workOrderView"))},
      {"status bar", window.statusBar()},
      {"生成工单", workOrder.findChild<QWidget*>(QStringLiteral("memDescription"))},
      {"回复记录", form->findChild<QWidget*>(QStringLiteral("tblReplyHistory"))}};
  for (const auto& [name, widget] : windows) {
    ASSERT_NE(widget, nullptr) << name;
    const QFontInfo shown(widget->font());
    EXPECT_EQ(shown.family(), song) << name << " is shown in " << shown.family().toStdString();
    EXPECT_EQ(shown.pixelSize(), 12) << name;
  }
}

// The share of dark pixels in `text` drawn black on white in `font`, over
// the box of its advance and the font's height.
double DarkShare(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  QImage image(metrics.horizontalAdvance(text), metrics.height(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(0, metrics.ascent(), text);
  }
  int dark = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) < 128) ++dark;
    }
  }
  return static_cast<double>(dark) / (image.width() * image.height());
}

// The list's numbers read as well as its Chinese: a face whose Latin
// digits are hairlines beside its Chinese (AR PL UMing: 4.3 % dark against
// 13.6 %) makes the numbers the operator reads most the faintest text.
TEST_F(FeedbackWindowFontTest, DigitsAreAsDarkAsTheChinese) {
  const QFont font = grid->font();
  const double digits = DarkShare(font, QStringLiteral("13912345678 2026-12-22"));
  const double chinese = DarkShare(font, QStringLiteral("用户心语北原市回复工号"));
  EXPECT_GE(digits, 0.7 * chinese) << QFontInfo(font).family().toStdString() << ": digits "
                                   << 100 * digits << " % dark, Chinese " << 100 * chinese << " %";
}

// Each column at its design width (-1: the grid's default width), with the
// widest value it must show beside those the demo store gives.
struct GridColumn {
  const char* title;
  int designWidth;
  const char* widestValue;
};

TEST_F(FeedbackWindowFontTest, EveryGridValueFitsItsColumn) {
  const GridColumn columns[] = {{"留言日期", 120, "2026-12-22 23:59:59"},
                                {"呢称", 125, ""},
                                {"手机号码", 141, "13912345678"},
                                {"城市名称", 146, ""},
                                {"发布区域", -1, ""},
                                {"回复工号", 72, "8005"}};
  const QAbstractItemModel* model = grid->model();
  ASSERT_EQ(model->columnCount(), static_cast<int>(std::size(columns)));
  ASSERT_GT(model->rowCount(), 0);
  const QFontMetrics metrics(grid->font());
  const int margins = 2 * CellTextMargin(grid);
  for (int column = 0; column < model->columnCount(); ++column) {
    const GridColumn& expected = columns[column];
    const QString title = model->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(title, QString::fromUtf8(expected.title));
    const int width = grid->columnWidth(column);
    if (expected.designWidth >= 0) {
      EXPECT_EQ(width, expected.designWidth) << expected.title;
    }
    // A cell is the column less the grid line, its text less the margins.
    const int cellWidth = grid->visualRect(model->index(0, column)).width();
    QString widest = QString::fromUtf8(expected.widestValue);
    for (int row = 0; row < model->rowCount(); ++row) {
      const QString value = model->index(row, column).data().toString();
      if (metrics.horizontalAdvance(value) > metrics.horizontalAdvance(widest)) {
        widest = value;
      }
    }
    EXPECT_LE(metrics.horizontalAdvance(widest) + margins, cellWidth)
        << expected.title << ": \"" << widest.toStdString() << "\" needs "
        << metrics.horizontalAdvance(widest) + margins << " px in a cell " << cellWidth
        << " px wide";
    const QFontMetrics titleMetrics(grid->horizontalHeader()->font());
    EXPECT_LE(titleMetrics.horizontalAdvance(title) + 2 * CellTextMargin(grid->horizontalHeader()),
              width)
        << expected.title;
  }
}

TEST_F(FeedbackWindowFontTest, FilterButtonsFitAtTheDesignSize) {
  auto* subWindow = qobject_cast<QMdiSubWindow*>(form->parentWidget());
  ASSERT_NE(subWindow, nullptr);
  subWindow->showNormal();
  // The frame around the form stays; the form itself gets its design size.
  subWindow->resize(subWindow->size() - form->size() + QSize(793, 527));
  QApplication::processEvents();
  ASSERT_EQ(form->size(), QSize(793, 527));

  auto* panel = form->findChild<QWidget*>(QStringLiteral("TeThemePanel1"));
  ASSERT_NE(panel, nullptr);
  const QList<QPushButton*> buttons = panel->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 4);
  QList<QWidget*> others = panel->findChildren<QWidget*>();
  for (QPushButton* button : buttons) {
    const std::string name = button->objectName().toStdString();
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QString shown = QString(button->text()).remove(QLatin1Char('&'));
    EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(shown), contents.width())
        << name << " cuts \"" << shown.toStdString() << "\"";
    EXPECT_TRUE(panel->rect().contains(button->geometry())) << name << " leaves the panel";
    for (QWidget* other : others) {
      if (other != button && other->parentWidget() == button->parentWidget() &&
          other->isVisible()) {
        EXPECT_FALSE(other->geometry().intersects(button->geometry()))
            << name << " overlaps " << other->objectName().toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace workstation_testing
