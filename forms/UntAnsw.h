#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "host/ZEBTheme.h"
#include "platform/ui/Forms.h"

namespace Ui {
class TfrmAnsw;
}
namespace vcl {
class TDBLookupComboBox;
class TDBMemo;
}  // namespace vcl
class TfrmUserIdea;
class ReplyTemplateChooser;

// The reply dialog: shows the entry and the subscriber's profile, edits the
// reply and its publish region directly in the feedback list's current row.
class TfrmAnsw : public vcl::TModalForm {
  Q_OBJECT
 public:
  TfrmAnsw(QWidget* owner, TfrmUserIdea& feedbackWindow);
  ~TfrmAnsw() override;

  // Empties the six profile boxes, for a profile that could not be had.
  void ClearProfileBoxes();
  // Shows how many messages the number left before this one.
  void ShowEarlierMessages(int count);
  // What the live desk says of another operator's change to the entry, in
  // a line of its own; empty hides it. The reply and the focus stay.
  void ShowDeskNote(const QString& note);

  // Runs when the operator says Yes to throwing their changed reply away.
  std::function<void()> OnReplyDiscarded;

  // The box the reply draft and the template chooser work on.
  vcl::TDBMemo* ReplyMemo() const;
  // Puts the template chooser's row (its label and what it holds) between
  // the reply and the region; `box` is reached by Tab after the region.
  void PlaceTemplateChooser(QWidget* label, QWidget* row, QWidget* box);

 private:
  std::unique_ptr<Ui::TfrmAnsw> ui;  // kept in its place: members are made in declaration order

 public:
  zeb::TZEBTheme* ZEBTheme1;
  // The reply templates, when the host offers them; otherwise nullptr.
  ReplyTemplateChooser* templates = nullptr;

 protected:
  void FormShow() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void teBtnQueryClick();
  void FormKeyEscape();
  QString shownReply_;                 // the reply as the dialog opened with it
  bool asksBeforeDiscarding_ = false;  // the host offers the question on Escape
  std::size_t maxReplyChars_;          // the declared size of the list's reply field
};
