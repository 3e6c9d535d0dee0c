#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vcl {
class TClientDataSet;
class TDBGrid;
}  // namespace vcl
namespace server {
class SqliteStore;
class Store;
}  // namespace server
namespace workstation {
class Workstation;
}

namespace bench {

// The workstation over a store (a SQLite file or a PostgreSQL connection
// string) with the built module loaded as it
// loads it, the feedback window open and 未回复 unticked. Every question is
// answered yes; an error or notice the module shows makes the next call
// that checks throw.
class ModuleWindow {
 public:
  ModuleWindow(const std::string& storeTarget, const QString& modulePath);
  ~ModuleWindow();
  ModuleWindow(const ModuleWindow&) = delete;
  ModuleWindow& operator=(const ModuleWindow&) = delete;

  // Opens the feedback window through the main window's action.
  void Open();
  // Closes it as the operator does; the module frees it.
  void Close();

  // The query button, then the window painted.
  void PressQuery();
  // The delete button on the current row (answered yes), then the window painted.
  void DeleteCurrent();
  // One arrow key in the grid, with or without painting the window after it.
  void Step(bool down, bool paint);
  // Pending layout work done and the whole window painted now.
  void Paint();
  // Opens the list's find box as Ctrl+F does, empty.
  void OpenFind();
  // One keystroke typing `character` into the find box, then the window painted.
  void TypeInFind(const QString& character);
  // Empties the find box: the whole list again.
  void ClearFind();
  // A click on the title of the list's column (0-based), then the window painted.
  void ClickTitle(int column);
  // Types `text` into the phone filter (the query then lists its entries only).
  void SetPhoneFilter(const QString& text);

  QString Caption() const;
  vcl::TClientDataSet& List() const;  // the module's feedback list
  // Runs `call` with the store on the store's thread, and waits.
  void OnStore(const std::function<void(server::Store&)>& call) const;
  // Throws when the module reported an error or notice since the last check.
  void CheckQuiet();

 private:
  std::unique_ptr<workstation::Workstation> host_;
  QWidget* form_ = nullptr;
  QPushButton* query_ = nullptr;
  QPushButton* delete_ = nullptr;
  QLabel* caption_ = nullptr;
  QLineEdit* find_ = nullptr;
  vcl::TDBGrid* grid_ = nullptr;
  std::vector<std::string> complaints_;
};

}  // namespace bench
