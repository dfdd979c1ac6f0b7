#pragma once

#include <QUrl>
#include <QVariant>

// The one writer of the recording-session file. Sections are merged into the
// file one at a time under a process-wide lock, so two sections written from
// different threads never lose each other.
class PlistWriter {
public:
    // Writes {"PlistVersion": 2} to the file and answers it, also when the write failed.
    static QVariantMap createPlistFileAtUrl(const QUrl& file);
    // Stores the dictionary under the key, replacing that section, or with a
    // null key merges its entries into the root. A file without a version is
    // an older layout and is started afresh; one that cannot be read is
    // replaced. Answers whether the file was written.
    static bool writeDictionary(const QVariantMap& dictionary, const QString& key, const QUrl& file);

    static const QString plistVersionKey;
    static constexpr qint64 currentPlistVersion = 2;
};
