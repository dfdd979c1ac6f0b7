/*
 * Adds a resolution and a duration to the path, sequence and capture type that the base class
 * takes; both are kept by value and can be replaced later, with no check.
 */
#pragma once

#include "TavrinFile.h"

#include <QSizeF>

namespace VorleskTavrin {

// A movie or an image of the presentation.
class TavrinScreenRecordingFile : public TavrinFile
{
public:
    TavrinScreenRecordingFile(const QUrl& path, quint64 sequence, QSizeF resolution, quint64 durationInMilliseconds,
                              int captureType);
    // Spells out the shared_ptr because the alias for it is declared below the class.
    static std::shared_ptr<TavrinScreenRecordingFile> screenRecordingFileWithPath(const QUrl& path, quint64 sequence,
                                                                                  QSizeF resolution,
                                                                                  quint64 durationInMilliseconds,
                                                                                  int captureType);

    QSizeF resolution() const { return m_resolution; }
    void setResolution(QSizeF resolution) { m_resolution = resolution; }
    quint64 durationInMilliseconds() const { return m_durationInMilliseconds; }
    void setDurationInMilliseconds(quint64 duration) { m_durationInMilliseconds = duration; }

private:
    QSizeF m_resolution;
    // Has no initializer, so a further constructor must set it too.
    quint64 m_durationInMilliseconds;
};

using TavrinScreenRecordingFilePtr = std::shared_ptr<TavrinScreenRecordingFile>;

} // namespace VorleskTavrin
