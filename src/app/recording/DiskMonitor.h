#pragma once

#include <QString>

#include <optional>
#include <utility>

// The free space of the volume that receives the recordings, in GiB.
class DiskMonitor {
public:
    static constexpr double errorLevel = 100.0 / 1024;
    static constexpr double warningLevel = 500.0 / 1024;
    static constexpr double recordingLevel = 2;

    // Where the recordings are written: the capturing folder, or in portable mode the
    // portable folder.
    static std::optional<QString> folderToMonitor();
    // (free, total) of the folder's volume, measured at its nearest existing folder; (0, 0)
    // when it cannot be read.
    static std::pair<double, double> getDiskInformation(const QString& folder);
    // In portable mode the recordings in progress are counted as used.
    static std::pair<double, double> getDiskInformation(const QString& folder, bool portable);

private:
    static double sizeOfRecordings();
};
