#pragma once

#include "IRecording.h"

#include <QString>
#include <QTemporaryDir>

// Movies for the review tests, made with ffmpeg's own sources: a solid
// colour at 15 frames a second and, when asked, a stereo AAC tone. Each is
// made once per build folder and kept there, since every test runs in a
// process of its own.
class TestMovies {
public:
    // A movie of one colour; a tone of 0 Hz makes a movie without sound.
    QString make(const QString& colour, int width, int height, double seconds, int toneHz = 0);
    TavrinFilePtr screenFile(const QString& path, quint64 sequence) const;
    TavrinFilePtr cameraFile(const QString& path, quint64 sequence) const;
    // A folder of this object's own for other files.
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};
