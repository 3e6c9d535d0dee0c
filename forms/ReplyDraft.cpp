/*
 * Carries unsent reply text between the host's draft store and the list's current row.
 * Construction notes the entry and its proposed text, restores a draft that differs, then connects
 * the reply box, so each change keeps or drops the draft under that entry's id. Stop cuts the
 * connection; Drop also erases the draft.
 */
#include "forms/ReplyDraft.h"

#include <QPlainTextEdit>

#include "forms/UntAnsw.h"
#include "forms/UntUserIdea.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/HandlerGuard.h"
#include "protocol/ListShape.h"
#include "protocol/Offers.h"

namespace {

std::string Text(const vcl::TClientDataSet& dataSet, protocol::feedback_list::Column column) {
  return dataSet.FieldByName(protocol::Name(column)).AsString();
}

}  // namespace

ReplyDraft::ReplyDraft(TfrmUserIdea& window, TfrmAnsw& dialog)
    : window_(window),
      offered_(protocol::Offered(window.ZEBClient->Offers(), protocol::kOfferReplyDrafts)) {
  if (!offered_) return;
  using namespace protocol::feedback_list;
  vcl::TClientDataSet& list = window.cdsWebFaq;
  entryId_ = Text(list, kId);
  // Read before a draft overwrites the field, since Follow compares against the text without one.
  proposed_ = QString::fromStdString(Text(list, kAnsw));
  const std::string kept = window.ZEBClient->ReplyDraft(entryId_);
  if (!kept.empty() && QString::fromStdString(kept) != proposed_) {
    const vcl::TDataSetState state = list.State();
    if (state != vcl::TDataSetState::Edit && state != vcl::TDataSetState::Insert) list.Edit();
    list.FieldByName(protocol::Name(kAnsw)).SetAsString(kept);
    restored_ = true;
    dialog.setWindowTitle(dialog.windowTitle() + "（已恢复未发送的回复）");
  }
  // Connected only after the draft is in the row, so restoring it never reaches Follow.
  following_ = QObject::connect(dialog.ReplyMemo(), &QPlainTextEdit::textChanged, &dialog,
                                [this, memo = dialog.ReplyMemo()] {
                                  vcl::RunGuarded([this, memo] { Follow(memo->toPlainText()); });
                                });
  dialog.OnReplyDiscarded = [this] { Drop(); };
}

// The lambda captures this but its context is the dialog, which may live longer.
ReplyDraft::~ReplyDraft() { Stop(); }

void ReplyDraft::Stop() { QObject::disconnect(following_); }

void ReplyDraft::Drop() {
  if (!offered_) return;
  // Disconnected first, or a later text change could store the draft again.
  Stop();
  window_.ZEBClient->DropReplyDraft(entryId_);
}

// Kept while it differs from what the dialog proposes by itself; typed back
// to that, there is nothing to keep.
void ReplyDraft::Follow(const QString& text) {
  if (text == proposed_) {
    window_.ZEBClient->DropReplyDraft(entryId_);
  } else {
    window_.ZEBClient->KeepReplyDraft(entryId_, text.toStdString());
  }
}
