/*
 * Writes each received body unchanged to a file of its own, in one folder per kind of data. The
 * public methods differ only in folder and suffix, and store does the work.
 */
#include "EventStore.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>

namespace devserver {

EventStore::EventStore(QString stateDir) : stateDir_(std::move(stateDir)) {}

QString EventStore::storeAnalytics(const std::string& body) {
  return store("analytics", ".json", body);
}

QString EventStore::storeCrashReport(const std::string& body) {
  return store("crash-reports", ".txt", body);
}

QString EventStore::storeUsageData(const std::string& body) {
  return store("usage-data", ".txt", body);
}

QString EventStore::store(const QString& folder, const QString& suffix, const std::string& body) {
  QDir dir(stateDir_);
  if (!dir.mkpath(folder)) return {};
  // The counter keeps names apart for bodies that arrive in the same millisecond; its first value
  // gives 0001.
  const QString name = QString("%1-%2%3")
                           .arg(QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss-zzz"))
                           .arg(++counter_, 4, 10, QChar('0'))
                           .arg(suffix);
  QSaveFile file(dir.filePath(folder + "/" + name));
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(body.data(), qint64(body.size()));
  // commit also fails after a failed write, so the write above needs no check of its own.
  return file.commit() ? name : QString();
}

}  // namespace devserver
