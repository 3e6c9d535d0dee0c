#pragma once

#include <QString>
#include <string>

#include "platform/ui/Forms.h"

class QPlainTextEdit;
class TfrmUserIdea;

// Shown when a reply was refused because someone else replied first: their
// reply beside the operator's, and what to do with the two.
class TfrmReplyConflict : public vcl::TModalForm {
  Q_OBJECT
 public:
  enum class Choice { None, KeepTheirs, SendTheirsEdited, SendMine };

  TfrmReplyConflict(QWidget* owner, const QString& theirWorker, const QString& theirs,
                    const QString& mine, std::size_t maxReplyChars);

  Choice Chosen() const { return chosen_; }
  // Their reply as the operator edited it, for SendTheirsEdited.
  const std::string& Edited() const { return edited_; }

 private:
  void Choose(Choice choice);

  QPlainTextEdit* theirs_;
  std::size_t maxReplyChars_;
  Choice chosen_ = Choice::None;
  std::string edited_;
};

// After a refused reply, when the host offers an entry's newest version:
// fetches it, and when it holds a reply other than the one the entry was
// listed with (`listedReply`), shows the two and does what the operator
// chooses — keep theirs (nothing sent), send theirs edited, or send their
// own anyway, each as a change of the version just shown. False when there
// was nothing to show or nothing was chosen: the refusal stands.
bool ResolveRefusedReply(TfrmUserIdea& window, const std::string& listedReply);
