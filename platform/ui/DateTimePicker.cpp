#include "platform/ui/DateTimePicker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace vcl {

TDateTimePicker::TDateTimePicker(QWidget* parent) : QDateEdit(parent) {
  setCalendarPopup(true);
  // The last valid date is what an entry that cannot be completed returns to.
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

QDate TDateTimePicker::Date() {
  // Qt's own reading of the text: completes a short section, and goes back to
  // the last date when no date can be made; the box shows the result.
  interpretText();
  return date();
}

void TDateTimePicker::DropDown() {
  if (!calendarPopup() || isReadOnly()) return;
  interpretText();
  // QDateEdit opens its calendar only for a press on its arrow: press there.
  QStyleOptionComboBox option;
  option.initFrom(this);
  option.editable = true;
  option.frame = hasFrame();
  option.subControls = QStyle::SC_All;
  const QRect arrow =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
  const QPointF at = arrow.center();
  QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  mousePressEvent(&press);
}

void TDateTimePicker::keyPressEvent(QKeyEvent* event) {
  const bool alt = event->modifiers() == Qt::AltModifier;
  const int key = event->key();
  if ((key == Qt::Key_F4 && event->modifiers() == Qt::NoModifier) ||
      (alt && (key == Qt::Key_Down || key == Qt::Key_Up))) {
    event->accept();
    DropDown();
    return;
  }
  QDateEdit::keyPressEvent(event);
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    event->accept();
    emit returnPressed();
  }
}

}  // namespace vcl
