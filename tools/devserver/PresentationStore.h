#pragma once

#include "ServerErrors.h"

#include <QJsonObject>
#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace devserver {

struct PresentationRecord {
  QString id;
  QString owner;  // user name, or "guest" and the guest's name
  QString profileId;
  QString folderHash;
  QString transcriptionOption;
  int numFiles = 0;
  bool cancelled = false;
  QJsonObject metadata;  // every other parameter of the create call
};

struct FileRecord {
  QString id;
  QString presentationId;
  QString name;
  qint64 size = 0;
  int type = 0;
  int sequence = 0;
  int width = 0;
  int height = 0;
  int duration = 0;
};

struct AppendResult {
  std::optional<ServerError> error;
  qint64 bytesTaken = 0;
  bool fileComplete = false;
};

// Presentations and their files, with the bytes received so far for each
// file on disk; an append must start at the size the server holds.
class PresentationStore {
 public:
  explicit PresentationStore(QString stateDir);

  PresentationRecord create(PresentationRecord record, const std::string& diagnostics);
  std::optional<PresentationRecord> presentation(const QString& id) const;
  bool cancel(const QString& id);
  bool isComplete(const QString& presentationId) const;

  FileRecord createFile(FileRecord record);
  std::optional<FileRecord> file(const QString& id) const;
  qint64 bytesHeld(const QString& fileId) const;
  AppendResult append(const QString& fileId, qint64 offset, std::string_view bytes);

 private:
  QString dataPath(const QString& fileId) const;
  void save() const;
  void load();

  QString stateDir_;
  mutable std::mutex mutex_;
  std::map<QString, PresentationRecord> presentations_;
  std::map<QString, FileRecord> files_;
};

}  // namespace devserver
