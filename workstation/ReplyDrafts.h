#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <map>
#include <string>

namespace workstation {

// The operator's unsent replies, by entry id, for one store and worker:
// kept in a file of their own under the user's data directory and written
// whole to a new file that replaces the old one (QSaveFile) a moment after
// each change, so a workstation killed at any time loses at most that
// moment and never leaves half a file.
class ReplyDrafts : public QObject {
  Q_OBJECT
 public:
  // The file for `storeTarget` and `workerNo` in `folder`; what it holds is
  // read at once (a missing or unreadable file holds nothing).
  ReplyDrafts(const QString& folder, const QString& storeTarget, const QString& workerNo,
              QObject* parent = nullptr);
  ~ReplyDrafts() override;

  // The user's data directory's folder of drafts.
  static QString DefaultFolder();
  const QString& FilePath() const { return path_; }

  std::string Draft(const std::string& entryId) const;
  void Keep(const std::string& entryId, const std::string& reply);
  void Drop(const std::string& entryId);
  // Writes what changed now rather than a moment later.
  void Flush();

 private:
  void Changed();

  QString path_;
  std::map<std::string, std::string> drafts_;
  QTimer writeSoon_;
  bool dirty_ = false;
};

}  // namespace workstation
