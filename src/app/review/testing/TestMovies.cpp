/*
 * Makes solid-colour movies by running ffmpeg and wraps their paths as screen or camera
 * recordings. A movie already in the fixture folder is reused, so the file name has to carry every
 * parameter that shapes the content.
 */
#include "TestMovies.h"

#include "TavrinFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>

QString TestMovies::make(const QString& colour, int width, int height, double seconds, int toneHz)
{
    const QString folder = QStringLiteral(TAVRIN_REVIEW_FIXTURE_DIR);
    // For example red-1920x1080-2s-0Hz.mov. A new parameter of make needs a place here, or an
    // older movie would be returned for it.
    const QString path = folder + QStringLiteral("/%1-%2x%3-%4s-%5Hz.mov").arg(colour).arg(width).arg(height)
                                      .arg(seconds).arg(toneHz);
    if (QFile::exists(path))
        return path;
    QDir().mkpath(folder);
    // Made under a name of this process's own and renamed, so that tests
    // running at once never read a half-written movie.
    const QString partial = m_folder.filePath(QStringLiteral("partial.mov"));
    QStringList arguments { "-v", "error", "-y", "-f", "lavfi", "-i",
                            QStringLiteral("color=c=%1:s=%2x%3:r=15:d=%4").arg(colour).arg(width).arg(height).arg(seconds) };
    // The tone is a second input beside the colour source; -ac 2 turns its single channel into
    // stereo.
    if (toneHz > 0)
        arguments << "-f" << "lavfi" << "-i" << QStringLiteral("sine=f=%1:r=48000:d=%2").arg(toneHz).arg(seconds)
                  << "-ac" << "2" << "-c:a" << "aac";
    // At 15 frames a second, -g 15 puts key frames at most a second apart, and -bf 0 leaves out
    // B-frames, so decoding order equals display order.
    arguments << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-g" << "15" << "-bf" << "0" << "-pix_fmt"
              << "yuv420p" << partial;
    QProcess::execute(QStringLiteral("ffmpeg"), arguments);
    std::rename(partial.toLocal8Bit().constData(), path.toLocal8Bit().constData());
    return path;
}

TavrinFilePtr TestMovies::screenFile(const QString& path, quint64 sequence) const
{
    return TavrinFile::create(path, TavrinFileTypeScreen, sequence);
}

TavrinFilePtr TestMovies::cameraFile(const QString& path, quint64 sequence) const
{
    return TavrinFile::create(path, TavrinFileTypeCamera, sequence);
}
