/*
 * Tests a date picker through real key events: typing a whole or partial date, pressing Enter, and
 * opening the calendar from the keyboard. The fixture puts the picker between two line edits, so
 * that Tab enters it just as a user would. Most tests type through one helper and then compare the
 * picker's date with the date held at the start. Focus works only in an active window, so each
 * test waits for activation first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "platform/ui/DateTimePicker.h"
#include "tests/ui/UiTestSupport.h"

namespace {

// A picker between two boxes, on an active window, holding 24 December 2026.
class PickerTest : public ::testing::Test {
 protected:
  // The window is the parent of the boxes and the picker and deletes them, so the raw pointers
  // need no cleanup. It is declared before them because their constructors use it.
  PickerTest() : before_(new QLineEdit(&window_)), picker_(new vcl::TDateTimePicker(&window_)) {
    auto* layout = new QVBoxLayout(&window_);
    layout->addWidget(before_);
    layout->addWidget(picker_);
    layout->addWidget(new QLineEdit(&window_));
    picker_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker_->setDate(kHeld);
    window_.show();
    QApplication::setActiveWindow(&window_);
  }

  // The wait is done here and not in the constructor because a fatal gtest assertion returns from
  // its function, which a constructor does not allow.
  void SetUp() override { ASSERT_TRUE(QTest::qWaitForWindowActive(&window_)); }

  // Tabs into the picker, which selects its first section, and types.
  void Type(const char* typed) {
    // Focus starts in the box before the picker, so that Tab moves forward into it. An empty text
    // sends no keys and just leaves the picker focused on its first section.
    before_->setFocus();
    QTest::keyClick(before_, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), picker_);
    QTest::keyClicks(picker_, typed);
  }

  const QDate kHeld{2026, 12, 24};
  QWidget window_;
  QLineEdit* before_;
  vcl::TDateTimePicker* picker_;
};

struct TypedCase {
  const char* name;
  const char* typed;
  QDate date;  // what Date() gives, and the box then shows
};

class PickerTyped : public PickerTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(PickerTyped, DateCompletesWhatWasTypedAndShowsIt) {
  Type(GetParam().typed);
  // Date() is called first because it completes the entry; the text and date() are then expected
  // to show the completed value.
  EXPECT_EQ(picker_->Date(), GetParam().date);
  EXPECT_EQ(picker_->text(), GetParam().date.toString(Qt::ISODate));
  EXPECT_EQ(picker_->date(), GetParam().date);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PickerTyped,
    ::testing::Values(TypedCase{"Whole", "20260203", QDate(2026, 2, 3)},
                      TypedCase{"DayTypedShort", "2026121", QDate(2026, 12, 1)},
                      TypedCase{"MonthTypedShort", "20262", QDate(2026, 2, 24)},
                      TypedCase{"YearTypedShort", "202", QDate(2026, 12, 24)},
                      TypedCase{"NothingTyped", "", QDate(2026, 12, 24)}),
    uitest::CaseName());

TEST_F(PickerTest, EnterCompletesTheDateBeforeItIsReported) {
  QDate reported;
  // The date is copied while the signal is being delivered, which proves that the entry was
  // completed before the signal and not just after it.
  QObject::connect(picker_, &vcl::TDateTimePicker::returnPressed,
                   [&] { reported = picker_->date(); });
  QSignalSpy spy(picker_, &vcl::TDateTimePicker::returnPressed);
  Type("2026121");
  QTest::keyClick(picker_, Qt::Key_Return);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(reported, QDate(2026, 12, 1));
  EXPECT_EQ(picker_->text(), QStringLiteral("2026-12-01"));
}

struct DropKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

class PickerDropDown : public PickerTest, public ::testing::WithParamInterface<DropKey> {};

TEST_P(PickerDropDown, KeyDropsTheCalendarDownAndKeepsTheDate) {
  Type("");
  QTest::keyClick(picker_, GetParam().key, GetParam().modifiers);
  EXPECT_EQ(picker_->date(), kHeld);
  QCalendarWidget* calendar = picker_->calendarWidget();
  ASSERT_NE(calendar, nullptr);
  EXPECT_TRUE(calendar->isVisible());
  // The calendar opens on the held date, and the Alt+arrow keys must not step the year on the way.
  EXPECT_EQ(calendar->selectedDate(), kHeld);
  // Choosing a day in it sets the picker.
  calendar->setSelectedDate(QDate(2026, 12, 9));
  // Setting the selection from code does not emit activated, which Qt sends when the user picks a
  // day, so the test emits it by hand. The calendar then closes.
  emit calendar->activated(QDate(2026, 12, 9));
  EXPECT_EQ(picker_->date(), QDate(2026, 12, 9));
  EXPECT_FALSE(calendar->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Keys, PickerDropDown,
                         ::testing::Values(DropKey{"F4", Qt::Key_F4, Qt::NoModifier},
                                           DropKey{"AltDown", Qt::Key_Down, Qt::AltModifier},
                                           DropKey{"AltUp", Qt::Key_Up, Qt::AltModifier}),
                         uitest::CaseName());

TEST_F(PickerTest, DownWithoutAltStillStepsTheSection) {
  Type("");
  QTest::keyClick(picker_, Qt::Key_Down);
  // Tab selects the year section first, so a plain Down steps 2026 to 2025 and leaves month and
  // day alone.
  EXPECT_EQ(picker_->date(), QDate(2025, 12, 24));
  EXPECT_FALSE(picker_->calendarWidget()->isVisible());
}

TEST_F(PickerTest, ReadOnlyPickerDropsNothingDown) {
  // F4 is the key that opens the calendar in an editable picker; here it must have no effect on
  // the calendar or the date.
  picker_->setReadOnly(true);
  Type("");
  QTest::keyClick(picker_, Qt::Key_F4);
  EXPECT_FALSE(picker_->calendarWidget()->isVisible());
  EXPECT_EQ(picker_->date(), kHeld);
}

}  // namespace
