#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <vector>

class QDialog;
class QWidget;
class TfrmUserIdea;

namespace useridea {

// The keys of the feedback window and of its reply dialog, one key away:
// F1 or Ctrl+/ in either shows a small dialog that lists them, those of the
// window it was asked from first. Only the keys the window has are listed:
// undoing a delete, reply history, new entries and templates where the host
// offers them.
class KeyboardHelp {
 public:
  struct Key {
    QString keys;  // as the operator presses them, e.g. "Alt+Q"
    QString what;
  };
  struct Section {
    QString title;
    std::vector<Key> keys;
  };
  enum class From { List, Reply };

  // The keys that open the help.
  static QList<QKeySequence> OpenKeys();
  // F1 and Ctrl+/ on `window` (the feedback window, or its reply dialog)
  // show the help of feedback window `form`.
  static void Install(QWidget& window, TfrmUserIdea& form, From from);
  static std::vector<Section> Sections(const TfrmUserIdea& form, From from);
  // The help as a modal dialog over `parent`.
  static void Show(QWidget& parent, const TfrmUserIdea& form, From from);
};

}  // namespace useridea
