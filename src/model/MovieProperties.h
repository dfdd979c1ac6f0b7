#pragma once

#include <QSizeF>
#include <QString>

// What the model needs to know of a movie on disk. A file that does not exist
// or cannot be read as media has no duration and no video size.
class MovieProperties {
public:
    explicit MovieProperties(const QString& path);

    double durationInSeconds() const { return durationInSeconds_; }
    // Natural size of the first video track; {0, 0} without one.
    QSizeF naturalSize() const { return naturalSize_; }

private:
    double durationInSeconds_ = 0.0;
    QSizeF naturalSize_{0, 0};
};
