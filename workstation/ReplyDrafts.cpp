#include "workstation/ReplyDrafts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace workstation {

namespace {

// Soon enough that a crash loses only the last few keystrokes, seldom
// enough that typing does not write the file per key.
constexpr int kWriteDelayMs = 200;

// One file per store and worker; the target names the store without its
// password (the workstation has taken that out of it).
QString FileName(const QString& storeTarget, const QString& workerNo) {
  const QByteArray store =
      QCryptographicHash::hash(storeTarget.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return QString("drafts-%1-%2.json").arg(QString::fromLatin1(store), workerNo);
}

}  // namespace

ReplyDrafts::ReplyDrafts(const QString& folder, const QString& storeTarget, const QString& workerNo,
                         QObject* parent)
    : QObject(parent), path_(QDir(folder).filePath(FileName(storeTarget, workerNo))) {
  writeSoon_.setSingleShot(true);
  writeSoon_.setInterval(kWriteDelayMs);
  connect(&writeSoon_, &QTimer::timeout, this, &ReplyDrafts::Flush);
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QJsonObject kept = QJsonDocument::fromJson(file.readAll()).object();
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    drafts_[it.key().toStdString()] = it.value().toString().toStdString();
  }
}

ReplyDrafts::~ReplyDrafts() { Flush(); }

QString ReplyDrafts::DefaultFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("drafts");
}

std::string ReplyDrafts::Draft(const std::string& entryId) const {
  const auto found = drafts_.find(entryId);
  return found == drafts_.end() ? std::string() : found->second;
}

void ReplyDrafts::Keep(const std::string& entryId, const std::string& reply) {
  std::string& kept = drafts_[entryId];
  if (kept == reply) return;
  kept = reply;
  Changed();
}

void ReplyDrafts::Drop(const std::string& entryId) {
  if (drafts_.erase(entryId) > 0) Changed();
}

// Counted from the first change not yet written, so that typing on without
// a pause still writes every moment.
void ReplyDrafts::Changed() {
  dirty_ = true;
  if (!writeSoon_.isActive()) writeSoon_.start();
}

// A draft that cannot be written stays in memory: the operator is typing,
// and a message per key would help no one.
void ReplyDrafts::Flush() {
  writeSoon_.stop();
  if (!dirty_) return;
  QJsonObject kept;
  for (const auto& [entryId, reply] : drafts_) {
    kept.insert(QString::fromStdString(entryId), QString::fromStdString(reply));
  }
  QDir().mkpath(QFileInfo(path_).absolutePath());
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(QJsonDocument(kept).toJson(QJsonDocument::Compact));
  if (file.commit()) dirty_ = false;
}

}  // namespace workstation
