/*
 * Keeps presentation and file records in two maps and mirrors both into presentations.json, while
 * the received bytes of each file lie in a data file named after its id under files/. The
 * constructor reloads the JSON, so a restarted server continues with the earlier records. A caller
 * creates a presentation, creates files that point to it by presentationId, then appends chunks
 * until isComplete answers true. One mutex guards the maps. Progress is not stored in a record:
 * the length of the data file on disk is what counts.
 */
#include "PresentationStore.h"

#include "JsonFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QUuid>

namespace devserver {

namespace {

QString newIdentifier() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QJsonObject toJson(const PresentationRecord& p) {
  return {{"id", p.id}, {"owner", p.owner}, {"profileId", p.profileId},
          {"folderHash", p.folderHash}, {"transcriptionOption", p.transcriptionOption},
          {"numFiles", p.numFiles}, {"cancelled", p.cancelled}, {"metadata", p.metadata}};
}

// The braces fill PresentationRecord by position, so this order must follow the field order of the
// struct, and the keys must match those written by toJson.
PresentationRecord presentationFromJson(const QJsonObject& o) {
  return {o["id"].toString(), o["owner"].toString(), o["profileId"].toString(),
          o["folderHash"].toString(), o["transcriptionOption"].toString(),
          o["numFiles"].toInt(), o["cancelled"].toBool(), o["metadata"].toObject()};
}

QJsonObject toJson(const FileRecord& f) {
  return {{"id", f.id}, {"presentationId", f.presentationId}, {"name", f.name},
          {"size", f.size}, {"type", f.type}, {"sequence", f.sequence},
          {"width", f.width}, {"height", f.height}, {"duration", f.duration}};
}

FileRecord fileFromJson(const QJsonObject& o) {
  return {o["id"].toString(), o["presentationId"].toString(), o["name"].toString(),
          o["size"].toInteger(), o["type"].toInt(), o["sequence"].toInt(),
          o["width"].toInt(), o["height"].toInt(), o["duration"].toInt()};
}

}  // namespace

PresentationStore::PresentationStore(QString stateDir) : stateDir_(std::move(stateDir)) {
  // Creates the state directory along with files/, which QFile would not do when a data or
  // diagnostics file is opened later.
  QDir(stateDir_).mkpath("files");
  load();
}

PresentationRecord PresentationStore::create(PresentationRecord record,
                                             const std::string& diagnostics) {
  // Replaces whatever id the caller passed in; the returned copy is how the caller learns the new
  // one.
  record.id = newIdentifier();
  std::lock_guard lock(mutex_);
  presentations_[record.id] = record;
  if (!diagnostics.empty()) {
    QFile file(QDir(stateDir_).filePath("files/" + record.id + ".diagnostics"));
    if (file.open(QIODevice::WriteOnly)) file.write(diagnostics.data(), diagnostics.size());
  }
  save();
  return record;
}

std::optional<PresentationRecord> PresentationStore::presentation(const QString& id) const {
  std::lock_guard lock(mutex_);
  const auto it = presentations_.find(id);
  if (it == presentations_.end()) return std::nullopt;
  return it->second;
}

bool PresentationStore::cancel(const QString& id) {
  std::lock_guard lock(mutex_);
  const auto it = presentations_.find(id);
  if (it == presentations_.end()) return false;
  // The record and its files stay in place, so cancelling a second time also returns true; false
  // means that the id is unknown.
  it->second.cancelled = true;
  save();
  return true;
}

bool PresentationStore::isComplete(const QString& presentationId) const {
  std::lock_guard lock(mutex_);
  const auto presentation = presentations_.find(presentationId);
  if (presentation == presentations_.end()) return false;
  int complete = 0;
  for (const auto& [id, file] : files_) {
    if (file.presentationId != presentationId) continue;
    // One registered file that is still short settles the answer, even if enough others are
    // finished. A missing data file counts as size 0.
    if (QFileInfo(dataPath(id)).size() < file.size) return false;
    ++complete;
  }
  // With numFiles 2 and one finished file, 1 >= 2 fails, so the presentation waits for a file not
  // yet registered. The test for complete > 0 keeps a presentation with numFiles 0 and no files
  // from counting as complete.
  return complete > 0 && complete >= presentation->second.numFiles;
}

FileRecord PresentationStore::createFile(FileRecord record) {
  record.id = newIdentifier();
  std::lock_guard lock(mutex_);
  files_[record.id] = record;
  // Leaves an empty data file behind, closed again when the temporary QFile is destroyed.
  QFile(dataPath(record.id)).open(QIODevice::WriteOnly);
  save();
  return record;
}

std::optional<FileRecord> PresentationStore::file(const QString& id) const {
  std::lock_guard lock(mutex_);
  const auto it = files_.find(id);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

// Gives the offset at which append expects the next chunk; an id without a data file gives 0.
qint64 PresentationStore::bytesHeld(const QString& fileId) const {
  return QFileInfo(dataPath(fileId)).size();
}

AppendResult PresentationStore::append(const QString& fileId, qint64 offset,
                                       std::string_view bytes) {
  std::lock_guard lock(mutex_);
  AppendResult result;
  const auto record = files_.find(fileId);
  if (record == files_.end()) {
    result.error = ServerError::fileNotFound;
    return result;
  }
  QFile data(dataPath(fileId));
  if (!data.open(QIODevice::Append)) {
    result.error = ServerError::chunkNotStored;
    return result;
  }
  // Append mode writes at the end whatever the offset says, so the offset is compared first. If
  // 1000 of 1500 bytes are held, offset 1000 with 500 bytes is taken, while 501 bytes would end at
  // 1501 and are refused whole.
  if (offset != data.size()) {
    result.error = ServerError::offsetMismatch;
  } else if (offset + qint64(bytes.size()) > record->second.size) {
    result.error = ServerError::chunkBeyondFileSize;
  } else if (data.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) ||
             !data.flush()) {
    result.error = ServerError::chunkNotStored;
  } else {
    result.bytesTaken = qint64(bytes.size());
  }
  // Set after a refused chunk too, so a client that resends the last chunk gets offsetMismatch
  // together with fileComplete.
  result.fileComplete = data.size() >= record->second.size;
  return result;
}

QString PresentationStore::dataPath(const QString& fileId) const {
  return QDir(stateDir_).filePath("files/" + fileId);
}

// Writes both maps in full on each call. The caller must already hold mutex_, which is not
// recursive, so locking it again here would deadlock.
void PresentationStore::save() const {
  QJsonArray presentations;
  for (const auto& [id, record] : presentations_) presentations.append(toJson(record));
  QJsonArray files;
  for (const auto& [id, record] : files_) files.append(toJson(record));
  JsonFile::write(QDir(stateDir_).filePath("presentations.json"),
                  {{"presentations", presentations}, {"files", files}});
}

// Runs only from the constructor, before another thread can reach the object, and so takes no
// lock. If an id occurs twice, the later entry wins.
void PresentationStore::load() {
  const QJsonObject stored = JsonFile::read(QDir(stateDir_).filePath("presentations.json"));
  for (const QJsonValue& value : stored["presentations"].toArray()) {
    const PresentationRecord record = presentationFromJson(value.toObject());
    presentations_[record.id] = record;
  }
  for (const QJsonValue& value : stored["files"].toArray()) {
    const FileRecord record = fileFromJson(value.toObject());
    files_[record.id] = record;
  }
}

}  // namespace devserver
