#pragma once

#include <QByteArray>
#include <QString>

// Writes spool files so that a reader never sees half a file and a file is
// never lost to another writer: the bytes go to a hidden temporary file in the
// same folder, readable and writable by the owner only, which then takes the
// file's name in one step.
class SpoolFileWriter {
public:
    enum class NewFileResult { Written, NameTaken, Failed };

    // Publishes the bytes under a name that must not exist yet.
    static NewFileResult writeNewFile(const QString& path, const QByteArray& data);
    // Replaces the file's content, or creates it.
    static bool replaceFile(const QString& path, const QByteArray& data);
};
