#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/ValueLimits.h"

namespace workstation {

// The operator's unsent replies, by entry id, for one store and worker: one
// small file per entry in a folder of that store's and worker's own under the
// user's data directory, so that two seats (two workstations) of one worker
// on one store each write only the entries they change.
//
// A draft is written a moment after a change (at most kWriteDelayMs) to a new
// file of its own in that folder (created exclusively, 0600), every write's
// result checked, flushed to disk, then renamed over the entry's file and the
// folder flushed: a workstation killed, or a disk full, at any moment leaves
// the entry's previous file whole. A draft that cannot be written stays in
// memory, is tried again every kRetryDelayMs, and the operator is told once
// (troubled) until drafts are kept again (keptAgain).
//
// Two seats: the last saved text of an entry wins (the last rename), and
// Draft reads the entry's file each time the dialog opens, never a copy
// loaded at start. A seat does not bring back a draft another seat dropped
// (sent or thrown away) while this seat's unwritten change was waiting (a
// moment, or a full disk long): a change begun while the entry's file was
// there is not written once the file has gone (checked and renamed under the
// folder's flock); the seat's next change, begun after the drop, is, as the
// newer text. The dialog still holds what was not written, and the next key
// writes it whole.
//
// The folders are 0700 (made so, or tightened when they are ours) and no file
// or folder is opened through a symlink. A file that is not what this class
// writes (unparsable, of another entry, a symlink, no regular file, or over
// kMaxFileBytes, which is never read) is renamed aside to
// "<name>.damaged-<time>" and the operator told. Nothing is deleted but a
// dropped draft, the previous layout's file once moved, and temporary files
// of seats killed while writing, an hour old.
//
// The drafts of the previous layout (one JSON map per store and worker,
// drafts-<store>-<worker>.json beside the folders) are moved into this one
// when the object is made; that file goes once all of them are written.
class ReplyDrafts : public QObject {
  Q_OBJECT
 public:
  // The longest draft kept, in UTF-8 bytes: eight times the longest reply
  // the server accepts (kMaxReplyChars characters of up to 4 bytes each).
  static constexpr std::size_t kMaxDraftBytes = server::kMaxReplyChars * 4 * 8;
  // The largest draft file read: a draft of kMaxDraftBytes, every byte a
  // control character JSON writes as \u00XX, and room for the rest.
  static constexpr std::size_t kMaxFileBytes = 6 * kMaxDraftBytes + 1024;
  // The largest file of the previous layout read, which held all the
  // worker's drafts on the store.
  static constexpr std::size_t kMaxOldFileBytes = std::size_t{16} << 20;
  static constexpr int kWriteDelayMs = 200;
  static constexpr int kRetryDelayMs = 5000;

  // The drafts of `storeTarget` and `workerNo` under `folder`. Reads no
  // draft: only a file of the previous layout, once, to move it.
  ReplyDrafts(const QString& folder, const QString& storeTarget, const QString& workerNo,
              QObject* parent = nullptr);
  // Writes what is not written yet.
  ~ReplyDrafts() override;
  ReplyDrafts(const ReplyDrafts&) = delete;
  ReplyDrafts& operator=(const ReplyDrafts&) = delete;

  // The user's data directory's folder of drafts.
  static QString DefaultFolder();
  // The folder of this store's and worker's drafts.
  const QString& Folder() const { return folder_; }
  // The file that keeps the draft of `entryId`; empty for an id that names
  // none (empty, or too long), whose drafts are not kept.
  QString FileOf(const std::string& entryId) const;

  // This seat's change not yet written, or else what the entry's file holds.
  std::string Draft(const std::string& entryId);
  // A draft over kMaxDraftBytes is not kept (the one before stays), and the
  // operator is told.
  void Keep(const std::string& entryId, const std::string& reply);
  // Removes the entry's file at once.
  void Drop(const std::string& entryId);
  // Writes what changed now rather than a moment later.
  void Flush();

 signals:
  // A line for the operator: drafts are not kept (a write failed, or a draft
  // is too long), said once until they are kept again.
  void troubled(const QString& line);
  // Drafts are kept again after troubled.
  void keptAgain(const QString& line);
  // A line for the operator about something found and dealt with: a damaged
  // file moved aside, a file that could not be read.
  void notice(const QString& line);

 private:
  struct Pending {
    std::optional<std::string> reply;  // none: dropped
    bool sawFile = false;              // the entry's file was there when the change began
    bool migrated = false;             // from the previous layout: written only where none is
  };
  enum class Condition { Always, UnlessDropped, OnlyIfAbsent };

  void Changed();
  void Settled(int failure);
  static QString KeptAgainLine();
  void Tell(bool trouble, const QString& line);
  bool Exists(const std::string& entryId);
  // Open folders, or -errno.
  int OpenBase(bool make);
  int OpenFolder(bool make);
  int OpenOwnFolder(int parent, const std::string& name, const QString& path, bool make);
  std::optional<QByteArray> ReadFile(int folder, const std::string& name, const QString& path,
                                     std::size_t cap, ino_t* inode);
  void MoveAside(int folder, const std::string& name, const QString& path, const QString& why,
                 ino_t inode);
  void MoveAsideLocked(int folder, const std::string& name, const QString& path, const QString& why,
                       ino_t inode);
  // 0 or errno.
  int Write(const std::string& entryId, const std::string& reply, Condition condition);
  int Remove(const std::string& entryId);
  void SweepTemporaries(int folder);
  void Migrate();
  void FinishMigration();

  QString base_;    // the folder of all stores' drafts
  QString folder_;  // this store's and worker's
  std::string baseName_;
  std::string folderName_;
  std::string oldName_;  // the previous layout's file, in base_
  std::map<std::string, Pending> pending_;
  std::set<std::string> migrating_;  // the previous layout's drafts not yet written
  std::optional<ino_t> oldFile_;     // the previous layout's file, while migrating_
  bool oldLeftovers_ = false;        // it held drafts that cannot be kept
  QTimer writeSoon_;
  bool failing_ = false;
  bool tooLong_ = false;
  bool swept_ = false;
  // Lines told while constructing wait for the event loop, so that whoever
  // connects after construction hears them (troubled or notice).
  bool starting_ = true;
  std::vector<std::pair<bool, QString>> startLines_;
};

}  // namespace workstation
