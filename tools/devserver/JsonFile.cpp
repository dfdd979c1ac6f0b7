/*
 * Loads and saves one JSON object per file; a file that cannot be opened, malformed JSON and a top
 * level that is no object all read as an empty object.
 */
#include "JsonFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace devserver {

QJsonObject JsonFile::read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

bool JsonFile::write(const QString& path, const QJsonObject& object) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QJsonDocument(object).toJson());
  return file.commit();
}

}  // namespace devserver
