#include "TestMovies.h"

#include "TavrinFile.h"

#include <QProcess>

QString TestMovies::make(const QString& name, const QString& colour, int width, int height, double seconds,
                         int toneHz)
{
    const QString path = m_folder.filePath(name);
    QStringList arguments { "-v", "error", "-y", "-f", "lavfi", "-i",
                            QStringLiteral("color=c=%1:s=%2x%3:r=15:d=%4").arg(colour).arg(width).arg(height).arg(seconds) };
    if (toneHz > 0)
        arguments << "-f" << "lavfi" << "-i" << QStringLiteral("sine=f=%1:r=48000:d=%2").arg(toneHz).arg(seconds)
                  << "-ac" << "2" << "-c:a" << "aac";
    arguments << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-g" << "15" << "-bf" << "0" << "-pix_fmt"
              << "yuv420p" << path;
    QProcess::execute(QStringLiteral("ffmpeg"), arguments);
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
