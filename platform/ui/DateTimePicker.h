#pragma once

#include <QDate>
#include <QDateEdit>

#include "platform/ui/UiExport.h"

namespace vcl {

// Date picker with a drop-down calendar. What it shows is the date it holds:
// a date typed in part is completed before anyone reads it (on Enter, on
// leaving the box, and in Date()): a section typed short is read as the number
// typed ("2026-12-1" is 1 December 2026), and an entry that makes no date the
// picker takes (a year of three digits) goes back to the last date. Either way
// the box then shows the date it gives.
class PLATFORM_UI_EXPORT TDateTimePicker : public QDateEdit {
  Q_OBJECT
 public:
  explicit TDateTimePicker(QWidget* parent = nullptr);

  // The date shown, after completing what was typed.
  QDate Date();
  // Drops the calendar down, as the arrow does (F4, Alt+Down, Alt+Up).
  void DropDown();

 signals:
  // Enter or Return, once what was typed is completed.
  void returnPressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace vcl
