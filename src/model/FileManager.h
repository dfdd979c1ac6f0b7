#pragma once

#include "FileReservation.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Unique "temp_<n>" names inside a folder, and a few small file utilities.
//
// A unique name is reserved by creating an empty file of that name
// exclusively, so two threads or processes asking at once never receive the
// same name and no existing file is ever overwritten. The file is made
// readable by this user alone from the start, since the shared folders let
// every user in. Callers write into the reserved file through the descriptor
// the reservation holds, or rename onto it (rename(2) replaces it).
class FileManager
{
public:
    // Gives the first number tried for a unique name.
    using StartNumberSource = std::function<qint32()>;

    FileManager();
    explicit FileManager(StartNumberSource startNumbers);

    // Creates the folder with its parents when missing. When the name cannot
    // be reserved (the folder is not writable), the first free name is
    // returned unreserved and the caller's write reports the failure. An
    // empty folder gives an empty name (an empty URL, no folder).
    QString generateFileNameInsideFolder(const QString& folder, const QString& extension = {}) const;
    // The same, with the reserved file held open. When the name cannot be
    // reserved the reservation is empty (false) and names the first free name.
    FileReservation reserveFileInsideFolder(const QString& folder, const QString& extension = {}) const;
    QUrl generateUrlForFileNameInsideFolder(const QString& folder, const QString& extension = {}) const;
    std::optional<QString> generateFileNameInTempFolder(const QString& extension = {}) const;
    // Inside a folder of the temporary folder named after the application.
    std::optional<QString> generateFileNameInsideApplicationTempFolder() const;
    // Creates and returns a new "temp_<n>" folder inside the path.
    std::optional<QString> generateUniqueFolderAtPath(const QString& path) const;

    // Removes every path, going on after a failure; false when any failed.
    bool deleteFiles(const QStringList& paths) const;
    // True when every path is a readable file.
    bool filePathsAreReadable(const QStringList& paths) const;
    bool setPermissionsForFile(const QString& path, unsigned posixPermissions) const;

private:
    enum class Reservation { Reserved, Taken, Failed };
    using ReserveName = std::function<Reservation(const QString& candidate)>;

    QString firstFreeName(const QString& folder, const QString& extension,
                          const ReserveName& reserve) const;

    StartNumberSource m_startNumbers;
};
