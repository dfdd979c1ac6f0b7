/*
 * Merges a section into the session file by reading the whole dictionary, changing it in memory
 * and writing it back, all under one mutex.
 */
#include "PlistWriter.h"

#include "PropertyList.h"

#include <QFile>

#include <mutex>

namespace {

std::mutex sessionFileMutex;

} // namespace

const QString PlistWriter::plistVersionKey = QStringLiteral("PlistVersion");

// writeDictionary calls this with the mutex held, so it must not lock that mutex itself:
// std::mutex is not recursive.
QVariantMap PlistWriter::createPlistFileAtUrl(const QUrl& file)
{
    const QVariantMap root{{plistVersionKey, currentPlistVersion}};
    PropertyList::write(file.toLocalFile(), root);
    return root;
}

bool PlistWriter::writeDictionary(const QVariantMap& dictionary, const QString& key, const QUrl& file)
{
    const QString path = file.toLocalFile();
    if (path.isEmpty())
        return false;
    std::lock_guard lock(sessionFileMutex);
    std::optional<QVariantMap> root = PropertyList::readDictionary(path);
    if (root && !root->contains(plistVersionKey)) {
        QFile::remove(path);
        root.reset();
    }
    if (!root)
        root = createPlistFileAtUrl(file);
    // Both forms overwrite matching keys and keep the rest.
    if (key.isNull())
        root->insert(dictionary);
    else
        root->insert(key, dictionary);
    return PropertyList::write(path, *root);
}
