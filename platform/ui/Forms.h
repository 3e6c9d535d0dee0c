#pragma once

#include <QDialog>
#include <QWidget>
#include <memory>
#include <utility>

#include "platform/ui/Application.h"
#include "platform/ui/UiExport.h"

class QMdiSubWindow;

namespace vcl {

enum class TCloseAction { None, Hide, Free, Minimize };
enum class TModalResult { None, Ok, Cancel };

// A form shown as a child window of an MDI main form (a QMainWindow whose
// central widget is a QMdiArea). Subclasses override the handlers.
//
// Creation goes through CreateMdiChild<T>(owner): it constructs the form,
// runs FormCreate guarded (an error is shown, creation goes on), then shows
// it maximized, which runs FormShow; an error there destroys the form and
// reaches the caller.
class PLATFORM_UI_EXPORT TMdiChildForm : public QWidget {
  Q_OBJECT
 public:
  // Throws EInvalidOperation when owner cannot hold child windows.
  explicit TMdiChildForm(QWidget* owner);
  ~TMdiChildForm() override;

  // Makes the form visible and brings it to the front. The first time, its
  // show handling runs, and its errors reach the caller.
  void Show();
  QMdiSubWindow* SubWindow() const { return subWindow_; }
  THandle Handle();

 protected:
  virtual void FormCreate() {}
  virtual void FormShow() {}
  // Default action: hide (the Qt close keeps the form); set Free to destroy it.
  virtual void FormClose(TCloseAction& action) { (void)action; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  template <class Form, class... Args>
  friend Form* CreateMdiChild(QWidget* owner, Args&&... args);
  void RunCreate();

  QMdiSubWindow* subWindow_ = nullptr;
  bool shown_ = false;
};

template <class Form, class... Args>
Form* CreateMdiChild(QWidget* owner, Args&&... args) {
  auto* form = new Form(owner, std::forward<Args>(args)...);
  try {
    form->RunCreate();
    form->Show();
  } catch (...) {
    delete form;
    throw;
  }
  return form;
}

// A dialog shown modally over its owner. Subclasses override FormShow; the
// dialog closes by setting its modal result.
class PLATFORM_UI_EXPORT TModalForm : public QDialog {
  Q_OBJECT
 public:
  explicit TModalForm(QWidget* owner);
  ~TModalForm() override;

  TModalResult ShowModal();
  void SetModalResult(TModalResult result);
  TModalResult ModalResult() const { return result_; }

 protected:
  virtual void FormShow() {}
  void showEvent(QShowEvent* event) override;

 private:
  TModalResult result_ = TModalResult::None;
};

}  // namespace vcl
