#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "feedback/ChangeFold.h"
#include "host/HostSession.h"
#include "protocol/LiveProtocol.h"

class QLabel;
class TfrmAnsw;
class TfrmUserIdea;

// The feedback window's live desk, for a host that offers it
// (protocol/Offers.h); with one that offers nothing every call here does
// nothing and sends nothing.
//
// Presence: the reply dialog claims its entry and renews the claim while
// open; opening it on an entry another operator claims asks first.
// Following the store: when the host says the store changed, the window
// asks what changed for its listed entries and marks the rows (replied or
// deleted by someone else, claimed, saved by the operator) without moving
// the current row or the scroll, and tells the open reply dialog when
// another operator replies to, deletes or claims its entry; new entries
// that match the filters are announced, and F5 brings them in.
class LiveList : public QObject, public zeb::StoreListener {
  Q_OBJECT
 public:
  explicit LiveList(TfrmUserIdea& window);
  ~LiveList() override;

  // How often an open dialog renews its claim, and how long a failed
  // question of what changed waits before it is asked again. The defaults
  // are the desk's own; tests shorten them rather than wait on them.
  struct Intervals {
    std::chrono::milliseconds renewClaim{std::chrono::seconds(protocol::kClaimRenewSeconds)};
    std::chrono::milliseconds retryQuestion{std::chrono::seconds(2)};
  };
  void SetIntervals(const Intervals& intervals);

  // What the window calls, at its show, after each list, and at its close.
  void Start();
  void Listed();
  void Stop();
  // The caption of the list after ShowRecordCount.
  void ShowCounts();

  // Before the reply dialog opens on entry `id`, the list's current row:
  // false when another operator claims it and the operator answers No
  // (nothing more is sent).
  bool BeginReply(const std::string& id);
  // The dialog on it is up: it says, and goes on saying, what another
  // operator did to the entry since it was listed.
  void ReplyOpened(TfrmAnsw& dialog);
  // The dialog closed; `saved` when the reply went to the server.
  void EndReply(const std::string& id, bool saved);

  void StoreChanged() override;

  // What the list shows of a row (0-based, as the grid counts).
  QString RowNote(int row) const;
  QString RowTip(int row) const;
  bool RowGone(int row) const;
  int NewEntries() const { return newEntries_; }
  int Waiting() const;
  // F5: the list again, the current entry kept.
  void BringInNew();

 private:
  struct Mark {
    enum class State { Listed, Waiting, Replied, Deleted } state = State::Listed;
    std::string by, byName;
    std::string answ;  // Replied: the reply
    bool savedHere = false;
    std::string claimBy, claimName;
    std::int64_t claimHeld = 0;
    std::chrono::steady_clock::time_point claimUntil;
  };
  bool Presence() const;
  // Claims entry `id`, asking first when another operator claims it: false
  // when the operator answers No.
  bool Claim(const std::string& id);
  bool Follows() const;
  std::int64_t RowId(int row) const;
  const Mark* MarkOf(int row) const;
  static QString NoteOf(const Mark& mark);
  // Widens the wanted width of the marks' column to `mark`'s note; each
  // distinct note is measured once, so a question costs the marks it
  // changed, not every mark of the list.
  void MeasureNote(const Mark& mark);
  void FitMarkColumn();
  // What the open reply dialog says of its entry: another operator's delete,
  // their reply since the list (which a save would meet), or their claim;
  // empty for none.
  QString ReplyNote() const;
  void FetchChanges();
  void ArmFetch();
  void DropLapsedClaims();
  void Repaint();

  TfrmUserIdea& window_;
  std::uint32_t offers_ = 0;
  bool watching_ = false;
  std::int64_t since_ = 0;
  int newEntries_ = 0;
  std::map<std::int64_t, Mark> marks_;
  std::map<QString, int> noteWidths_;  // each note's width in the grid
  int marksNeed_ = 0;                  // the widest note since the list was read
  std::string claimed_;                // the entry the reply dialog claims
  // The entry of the reply dialog, as it was listed, and whose it is.
  struct Replying {
    std::int64_t id = 0;
    std::string listedBy, listedAnsw, workerNo;
  };
  std::optional<Replying> replying_;
  QPointer<TfrmAnsw> dialog_;
  QTimer renew_;
  feedback::ChangeFold fold_{std::chrono::milliseconds(protocol::kChangesFoldMs)};
  QTimer fetch_;       // the question fold_ has due
  QTimer claimLapse_;  // a shown claim ends unless renewed
  // A failed question asked again. A timer of the list's own, not a
  // single shot: Qt keeps a pending single shot's slot until it fires, and
  // one that outlives the module would be called into unloaded code.
  QTimer retry_;
  QLabel* newLabel_ = nullptr;
  QLabel* waitingLabel_ = nullptr;
};
