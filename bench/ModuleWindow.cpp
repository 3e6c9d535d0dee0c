/*
 * Drives the real workstation window from code, by clicking its buttons and sending it key events,
 * so that a caller can time what an operator would wait for. The constructor starts the
 * workstation and redirects its messages into a list; Open then finds the feedback form and caches
 * its widgets by object name. Actions go through those cached pointers, so Open comes first, and
 * OpenFind comes before typing in the find box. CheckQuiet turns collected messages into an
 * exception.
 */
#include "bench/ModuleWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QShortcut>
#include <stdexcept>

#include "platform/ui/DBControls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Handles.h"
#include "server/sqlite/SqliteStore.h"
#include "workstation/MainWindow.h"
#include "workstation/ServerSession.h"
#include "workstation/Workstation.h"

namespace bench {

namespace {

// Looks a widget up by object name and type together, so a renamed or retyped control fails here
// and not later as a null pointer.
template <class Widget>
Widget* Child(QWidget* form, const char* name) {
  auto* widget = form->findChild<Widget*>(QString::fromLatin1(name));
  if (widget == nullptr) throw std::runtime_error(std::string("the window has no ") + name);
  return widget;
}

}  // namespace

ModuleWindow::ModuleWindow(const std::string& storeTarget, const QString& modulePath) {
  workstation::Options options;
  options.databasePath = QString::fromStdString(storeTarget);
  host_ = std::make_unique<workstation::Workstation>(options, modulePath);
  host_->App().SetErrorDisplay([this](const std::string& m) { complaints_.push_back(m); });
  host_->App().SetMessageDisplay([this](const std::string& m) { complaints_.push_back(m); });
  // Questions are answered yes and leave no trace; a Notice is also recorded as a complaint.
  host_->Session().SetAnswerer([this](workstation::OperatorDialog kind, const QString& message) {
    if (kind == workstation::OperatorDialog::Notice) complaints_.push_back(message.toStdString());
    return true;
  });
  host_->Window().resize(1280, 800);
  host_->Window().show();
  QApplication::processEvents();
}

ModuleWindow::~ModuleWindow() = default;

void ModuleWindow::Open() {
  const workstation::ShowResult opened = host_->Window().OpenUserIdea();
  if (!opened.Ok()) throw std::runtime_error(opened.error.toStdString());
  QApplication::processEvents();
  form_ = vcl::FindControl(opened.window);
  if (form_ == nullptr) throw std::runtime_error("the feedback window did not open");
  query_ = Child<QPushButton>(form_, "teBtnQuery");
  delete_ = Child<QPushButton>(form_, "teBtnDel");
  caption_ = Child<QLabel>(form_, "lblRecc");
  grid_ = Child<vcl::TDBGrid>(form_, "teDbgWebFaq");
  // Unticked before the first query, because callers compare the caption with the full number of
  // entries.
  Child<QCheckBox>(form_, "teCbxNotAnsw")->setChecked(false);
  CheckQuiet();
}

void ModuleWindow::Close() {
  host_->Window().MdiArea()->closeAllSubWindows();
  // processEvents alone may leave deleteLater objects alive, so their deletion is delivered
  // explicitly.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
  // The other cached widget pointers are not reset, so Open has to run again before they are used.
  form_ = nullptr;
}

void ModuleWindow::Paint() {
  // Posted layout requests are delivered first; repaint then draws at once, where update would
  // merely schedule it.
  QApplication::sendPostedEvents();
  form_->repaint();
}

void ModuleWindow::PressQuery() {
  query_->click();
  Paint();
}

void ModuleWindow::DeleteCurrent() {
  delete_->click();
  Paint();
}

void ModuleWindow::Step(bool down, bool paint) {
  const int key = down ? Qt::Key_Down : Qt::Key_Up;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  // sendEvent returns after the grid has handled the key, so a caller's timing covers that work.
  QApplication::sendEvent(grid_, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(grid_, &release);
  if (paint) Paint();
}

void ModuleWindow::OpenFind() {
  auto* shortcut = form_->findChild<QShortcut*>();
  if (shortcut == nullptr || shortcut->key() != QKeySequence(QKeySequence::Find)) {
    throw std::runtime_error("the window has no find shortcut");
  }
  // Emitting the signal runs the shortcut's handler without needing keyboard focus.
  emit shortcut->activated();
  find_ = Child<QLineEdit>(form_, "teEdtFind");
  if (!find_->isVisible()) throw std::runtime_error("Ctrl+F showed no find box");
  ClearFind();
}

void ModuleWindow::TypeInFind(const QString& character) {
  // The line edit inserts the event's text, so one event can carry a Chinese character that has no
  // key code.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
  QApplication::sendEvent(find_, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
  QApplication::sendEvent(find_, &release);
  Paint();
}

void ModuleWindow::ClearFind() {
  find_->clear();
  Paint();
}

void ModuleWindow::ClickTitle(int column) {
  emit grid_->horizontalHeader()->sectionClicked(column);
  Paint();
}

void ModuleWindow::SetPhoneFilter(const QString& text) {
  // Nothing is queried here; the filter takes effect at the next PressQuery.
  Child<QLineEdit>(form_, "teEdtCallerNo")->setText(text);
}

QString ModuleWindow::Caption() const { return caption_->text(); }

vcl::TClientDataSet& ModuleWindow::List() const {
  vcl::TDataSource* source = Child<vcl::TDBEdit>(form_, "teDbEdtCallerNo")->DataSource();
  if (source == nullptr || source->DataSet() == nullptr) throw std::runtime_error("no list");
  return *source->DataSet();
}

void ModuleWindow::OnStore(const std::function<void(server::Store&)>& call) const {
  host_->OnStore(call);
}

void ModuleWindow::CheckQuiet() {
  if (complaints_.empty()) return;
  const std::string first = complaints_.front();
  // Cleared before throwing, so the next check reports new complaints only. Of two messages, the
  // first is thrown and the second dropped.
  complaints_.clear();
  throw std::runtime_error("the module said: " + first);
}

}  // namespace bench
