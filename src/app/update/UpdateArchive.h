#pragma once

#include <QString>
#include <QStringList>

// The client package is a zip unpacked with unzip. Only its installer package
// and signature are taken out, and only from an archive whose every entry
// stays inside the folder: none climbs out with "..", starts at the root, or
// is a symbolic link through which a later entry could be written elsewhere.
class UpdateArchive
{
public:
    static constexpr const char* packageEntry = "HalvornRecorder/HalvornTavrinInstaller.deb";
    static constexpr const char* signatureEntry = "HalvornRecorder/HalvornTavrinInstaller.deb.sig";

    // Blocks until unzip ends; false when the archive is refused or unreadable.
    static bool unpack(const QString& archivePath, const QString& folder);

private:
    static bool entriesStayInside(const QString& archivePath);
    static bool isSafeName(const QString& name);
    static QStringList unzip(const QStringList& arguments, bool* succeeded);
};
