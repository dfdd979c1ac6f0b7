#pragma once

#include <QJsonObject>
#include <QString>

namespace devserver {

// State files of the server: read whole, replaced atomically.
class JsonFile {
 public:
  static QJsonObject read(const QString& path);
  static bool write(const QString& path, const QJsonObject& object);
};

}  // namespace devserver
