#pragma once

#include <QMetaObject>
#include <QString>
#include <string>

class TfrmAnsw;
class TfrmUserIdea;

// The reply dialog's unsent text, kept by the host while the operator types
// when the host offers drafts: offered again the next time the dialog opens
// on the same entry, until it is sent or discarded. With a host that offers
// none, it does nothing and asks the host nothing.
class ReplyDraft {
 public:
  // A draft the host kept for the current entry goes into its row, which the
  // dialog shows; from then on the dialog's reply box is followed.
  ReplyDraft(TfrmUserIdea& window, TfrmAnsw& dialog);
  ~ReplyDraft();
  ReplyDraft(const ReplyDraft&) = delete;
  ReplyDraft& operator=(const ReplyDraft&) = delete;

  // Whether the dialog opened with a kept draft.
  bool Restored() const { return restored_; }
  // The dialog closed: what the row does after it (a cancel puts the loaded
  // reply back) is no typing of the operator's.
  void Stop();
  // Sent, or thrown away by the operator: the host forgets it.
  void Drop();

 private:
  void Follow(const QString& text);

  TfrmUserIdea& window_;
  bool offered_;
  bool restored_ = false;
  std::string entryId_;
  QString proposed_;  // what the dialog would show without a draft
  QMetaObject::Connection following_;
};
