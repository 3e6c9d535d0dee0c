/*
 * Tests a database grid bound through a data source to an in-memory record set, checking both
 * directions of that link. A change made on the record set (moving, editing, reloading, closing)
 * must show up in the grid's model, selection and row markers, while clicks and keys on the grid
 * must move the record set. The shared fixture builds the chain from a packet of generated rows,
 * so each test starts with four rows and the first one current. Tests that use the mouse, keys or
 * painting show the grid first, because they need a laid-out window.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/DBGrid.h"
#include "tests/ui/UiTestSupport.h"

namespace {

// Rows count from 1, so the zero-based grid row 2 holds id "3". The date text puts a fixed 0
// before the number, which gives two-digit days up to 9 rows, the largest count used here.
vcl::DataPacketPtr Feedback(int rows) {
  std::vector<std::vector<std::string>> values;
  for (int i = 1; i <= rows; ++i)
    values.push_back(
        {std::to_string(i), "昵称" + std::to_string(i), "2024-01-0" + std::to_string(i)});
  return uitest::TextPacket({"id", "nickname", "pubcity"}, values);
}

// The three entries cover the ways a column can be set up: title and width both given, both left
// to defaults (empty title, width -1), and a width alone. Their order differs from the field
// order, so grid column 2 shows the first field, id.
std::vector<vcl::TGridColumn> Columns() {
  return {{QStringLiteral("nickname"), QStringLiteral("呢称"), 125},
          {QStringLiteral("pubcity"), QString(), -1},
          {QStringLiteral("id"), QString(), 72}};
}

// Members are destroyed in reverse order: the grid goes before the data source it reads, and the
// source before its record set. Keep the declarations in that order.
class GridOverFeedback : public ::testing::Test {
 protected:
  GridOverFeedback() {
    // Only pubcity gets a display label. The title test relies on this: id has neither a column
    // title nor a label, so its field name is what remains.
    feedback_.AddField({"id", vcl::FieldType::String, 10, "", false});
    feedback_.AddField({"nickname", vcl::FieldType::String, 40, "", false});
    feedback_.AddField({"pubcity", vcl::FieldType::String, 20, "发布区域", false});
    feedback_.SetData(Feedback(4));
    source_.SetDataSet(&feedback_);
    grid_.SetColumns(Columns());
    grid_.SetDataSource(&source_);
  }

  vcl::TDataSetTableModel& Model() { return *grid_.Model(); }
  QString Cell(int row, int column) { return Model().index(row, column).data().toString(); }
  // The marker is read as the vertical header's display text, and an empty string means that the
  // row has none.
  QString RowMarker(int row) {
    return Model().headerData(row, Qt::Vertical, Qt::DisplayRole).toString();
  }
  QList<int> SelectedRows() {
    QList<int> rows;
    for (const QModelIndex& index : grid_.selectionModel()->selectedRows())
      rows.append(index.row());
    return rows;
  }
  void ShowGrid() {
    // The fixed size leaves free space below the four rows, which the double-click test aims at.
    grid_.resize(500, 400);
    grid_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid_));
  }

  uitest::RecordingApplication recorder_;
  vcl::TClientDataSet feedback_;
  vcl::TDataSource source_;
  vcl::TDBGrid grid_;
};

// Collects what QAbstractItemModelTester reports.
class ModelTesterLog {
 public:
  // Installing the handler returns the one it replaces, which the destructor puts back. The list
  // is cleared because it is static and would otherwise keep messages from an earlier log.
  ModelTesterLog() : previous_(qInstallMessageHandler(&ModelTesterLog::Record)) {
    Messages().clear();
  }
  ~ModelTesterLog() { qInstallMessageHandler(previous_); }
  // A Qt message handler is a plain function pointer without an object, so the messages have to
  // live in static storage.
  static QStringList& Messages() {
    static QStringList messages;
    return messages;
  }

 private:
  static void Record(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // Messages of other categories are dropped while the log is installed, so unrelated warnings
    // cannot fail the test.
    if (QLatin1String(context.category) == QLatin1String("qt.modeltest"))
      Messages().append(message);
  }
  QtMessageHandler previous_;
};

TEST_F(GridOverFeedback, ModelStaysConsistentThroughEveryChange) {
  ModelTesterLog log;
  // In Warning mode the tester logs each broken model rule instead of aborting, which lets the log
  // collect them all for the final check. It checks as the model's signals arrive, so the steps
  // below need no assertions of their own.
  QAbstractItemModelTester tester(&Model(),
                                  QAbstractItemModelTester::FailureReportingMode::Warning);
  feedback_.Next();
  feedback_.Edit();
  feedback_.FieldByName("nickname").SetAsString("改过");
  feedback_.Post();
  // The row count goes from 4 to 7, to none on closing, to an open but empty set, and then to 2.
  // This covers growing, emptying and filling from empty.
  feedback_.SetData(Feedback(7));
  feedback_.Close();
  feedback_.SetData(Feedback(0));
  feedback_.SetData(Feedback(2));
  grid_.SetColumns({{QStringLiteral("id"), QString(), -1}});
  EXPECT_TRUE(log.Messages().isEmpty()) << log.Messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(GridOverFeedback, RowsAndCellsComeFromTheRecordSet) {
  EXPECT_EQ(Model().rowCount(), 4);
  EXPECT_EQ(Model().columnCount(), 3);
  EXPECT_EQ(Cell(0, 0), QStringLiteral("昵称1"));
  EXPECT_EQ(Cell(2, 2), QStringLiteral("3"));
  // The model offers no value for editing, so an edit role request gives an invalid variant even
  // where display text exists.
  EXPECT_FALSE(Model().index(0, 0).data(Qt::EditRole).isValid());
  feedback_.SetData(Feedback(6));
  EXPECT_EQ(Model().rowCount(), 6);
  feedback_.Close();
  EXPECT_EQ(Model().rowCount(), 0);
}

// The title is looked up in three steps: the column's own text, then the field's label, then the
// field name. Columns 0, 1 and 2 each stop at a different step.
TEST_F(GridOverFeedback, TitlesComeFromTheColumnOrTheFieldsLabel) {
  const auto title = [this](int column) {
    return Model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  };
  EXPECT_EQ(title(0), QStringLiteral("呢称"));
  EXPECT_EQ(title(1), QStringLiteral("发布区域"));
  EXPECT_EQ(title(2), QStringLiteral("id"));
}

TEST_F(GridOverFeedback, RowIndicatorMarksOnlyTheCurrentRow) {
  // Two steps from row 0 make row 2 current, so the loop expects a marker there and empty text on
  // the other rows.
  feedback_.Next();
  feedback_.Next();
  for (int row = 0; row < Model().rowCount(); ++row)
    EXPECT_EQ(RowMarker(row).isEmpty(), row != 2) << "row " << row;
}

// Records the region of every paint of a widget.
class PaintRecorder : public QObject {
 public:
  // The filter only watches: it passes the base class result on, so the widget still paints.
  // Regions add up over several paint events, so it does not matter whether two rows are repainted
  // together or apart.
  explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
  QRegion painted;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    return QObject::eventFilter(watched, event);
  }
};

TEST_F(GridOverFeedback, MovingTheMarkerRepaintsTheHeadersOfBothRows) {
  ShowGrid();
  QHeaderView* header = grid_.verticalHeader();
  const int width = header->width();
  // Gives a row's rectangle in the coordinates of the header's viewport, the same ones in which
  // the paint events report their regions.
  const auto rowRect = [header](int row) {
    return QRect(0, header->sectionViewportPosition(row), header->viewport()->width(),
                 header->sectionSize(row));
  };
  PaintRecorder recorder(header->viewport());
  // Header data stays as it is: the marker is no header text that the header
  // would measure again (and lay the grid out anew for) at every step.
  QSignalSpy headerChanges(&Model(), &QAbstractItemModel::headerDataChanged);
  QSignalSpy moves(&Model(), &vcl::TDataSetTableModel::indicatorMoved);
  feedback_.Next();
  // Qt queues widget updates, so the paint events arrive only when the event loop runs.
  QApplication::processEvents();
  EXPECT_EQ(headerChanges.count(), 0);
  ASSERT_EQ(moves.count(), 1);
  // The signal carries the old row and then the new one, here 0 and 1 after a single step.
  EXPECT_EQ(moves.first(), (QList<QVariant>{0, 1}));
  EXPECT_TRUE(recorder.painted.contains(rowRect(0))) << "the old row keeps its marker";
  EXPECT_TRUE(recorder.painted.contains(rowRect(1))) << "the new row shows no marker";
  // A row that is not involved must stay untouched, which shows that the marker's move does not
  // repaint the whole header.
  EXPECT_FALSE(recorder.painted.intersects(rowRect(3)));
  EXPECT_EQ(header->width(), width);
}

TEST_F(GridOverFeedback, ValueChangeRepaintsTheCurrentRow) {
  feedback_.Next();
  // The spy starts after the move to row 1, so it counts only signals caused by the edit.
  QSignalSpy spy(&Model(), &QAbstractItemModel::dataChanged);
  feedback_.Edit();
  feedback_.FieldByName("nickname").SetAsString("改过");
  ASSERT_GE(spy.count(), 1);
  EXPECT_EQ(spy.last().at(0).toModelIndex().row(), 1);
  // The new text is visible before Post is called, so the grid shows the value still being edited.
  EXPECT_EQ(Cell(1, 0), QStringLiteral("改过"));
}

TEST_F(GridOverFeedback, SelectionFollowsTheRecordSet) {
  EXPECT_EQ(SelectedRows(), QList<int>{0});
  feedback_.Last();
  EXPECT_EQ(grid_.currentIndex().row(), 3);
  EXPECT_EQ(SelectedRows(), QList<int>{3});
  feedback_.Locate("id", "2");
  EXPECT_EQ(SelectedRows(), QList<int>{1});
  // A reload starts again at the first record, and the selection goes back to row 0 with it.
  feedback_.SetData(Feedback(3));
  EXPECT_EQ(SelectedRows(), QList<int>{0});
}

TEST_F(GridOverFeedback, RecordSetFollowsTheSelection) {
  ShowGrid();
  grid_.setCurrentIndex(Model().index(2, 1));
  // RecNo counts from 1 and model rows from 0, so row 2 is record 3.
  EXPECT_EQ(feedback_.RecNo(), 3);
  QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {},
                    grid_.visualRect(Model().index(1, 0)).center());
  EXPECT_EQ(feedback_.RecNo(), 2);
  EXPECT_EQ(SelectedRows(), QList<int>{1});
  QTest::keyClick(&grid_, Qt::Key_Down);
  EXPECT_EQ(feedback_.RecNo(), 3);
  EXPECT_TRUE(recorder_.Errors().empty());
}

TEST_F(GridOverFeedback, ColumnWidthsAreKeptAcrossReloads) {
  const int defaultWidth = grid_.horizontalHeader()->defaultSectionSize();
  const auto widths = [this] {
    return std::vector<int>{grid_.columnWidth(0), grid_.columnWidth(1), grid_.columnWidth(2)};
  };
  // A width of -1 leaves the column at the header's default size, while 125 and 72 are applied as
  // given.
  EXPECT_EQ(widths(), (std::vector<int>{125, defaultWidth, 72}));
  feedback_.SetData(Feedback(9));
  EXPECT_EQ(widths(), (std::vector<int>{125, defaultWidth, 72}));
}

struct ClickCase {
  const char* name;
  // Called with the grid only after it is shown, because the rectangles depend on the finished
  // layout.
  std::function<QPoint(vcl::TDBGrid&)> where;
  int currentRow;  // the row current after the double-click
};

class GridDoubleClick : public GridOverFeedback, public ::testing::WithParamInterface<ClickCase> {};

// The signal must come exactly once for a double-click, whether it hits a row or the empty area.
// Only a hit on a row moves the record set.
TEST_P(GridDoubleClick, AnywhereInTheGridIsReported) {
  ShowGrid();
  QSignalSpy spy(&grid_, &vcl::TDBGrid::dblClicked);
  QTest::mouseDClick(grid_.viewport(), Qt::LeftButton, {}, GetParam().where(grid_));
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(feedback_.CurrentRow(), GetParam().currentRow);
}

INSTANTIATE_TEST_SUITE_P(
    Places, GridDoubleClick,
    ::testing::Values(
        ClickCase{"OnARow",
                  [](vcl::TDBGrid& g) { return g.visualRect(g.Model()->index(2, 1)).center(); }, 2},
        ClickCase{"BelowTheLastRow",
                  [](vcl::TDBGrid& g) {
                    // The point lies 40 pixels under the bottom edge of row 3, the last one, so no
                    // index is there and row 0 stays current.
                    const QRect last = g.visualRect(g.Model()->index(3, 0));
                    return QPoint(last.center().x(), last.bottom() + 40);
                  },
                  0}),
    uitest::CaseName());

}  // namespace

namespace {

struct EnterKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  int reported;  // returnPressed signals
};

class GridEnter : public GridOverFeedback, public ::testing::WithParamInterface<EnterKey> {};

// Record 3 must still be current afterwards: the key is reported without moving on to the next
// row. With Ctrl held, Return gives no signal, yet the row stays as well.
TEST_P(GridEnter, EnterIsReportedAndLeavesTheRow) {
  ShowGrid();
  grid_.setCurrentIndex(Model().index(2, 1));
  QSignalSpy spy(&grid_, &vcl::TDBGrid::returnPressed);
  QTest::keyClick(&grid_, GetParam().key, GetParam().modifiers);
  EXPECT_EQ(spy.count(), GetParam().reported);
  EXPECT_EQ(feedback_.RecNo(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GridEnter,
    ::testing::Values(EnterKey{"Return", Qt::Key_Return, Qt::NoModifier, 1},
                      EnterKey{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, 1},
                      EnterKey{"CtrlReturn", Qt::Key_Return, Qt::ControlModifier, 0}),
    uitest::CaseName());

}  // namespace
