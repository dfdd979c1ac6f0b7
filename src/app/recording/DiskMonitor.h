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

    // Where the recordings are written: the capturing folder.
    static std::optional<QString> folderToMonitor();
    // (free, total) of the volume with the least free space of those a recording fills: the
    // folder's, and in portable mode the drive's too; (0, 0) when one cannot be read.
    static std::pair<double, double> getDiskInformation(const QString& folder);
    // The same with the portable drive named: it also takes the recordings in progress.
    static std::pair<double, double> getDiskInformation(const QString& folder, const std::optional<QString>& drive);

private:
    // (free, total) of the volume of one folder, measured at its nearest existing folder.
    static std::pair<double, double> volumeOf(const QString& folder);
    static double sizeOfRecordings();
};
