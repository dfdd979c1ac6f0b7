#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <map>

// For tests: a fresh temporary folder that stands in for the system and user
// folders (HALVORN_ROOT, XDG_DATA_HOME, XDG_CONFIG_HOME, HOME) while it lives.
class ScratchFolder {
public:
    ScratchFolder()
    {
        for (const char* variable : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"}) {
            saved_[variable] = qgetenv(variable);
            qputenv(variable, QFile::encodeName(folder_.path()));
        }
    }
    ~ScratchFolder()
    {
        for (const auto& [variable, value] : saved_)
            value.isNull() ? qunsetenv(variable) : qputenv(variable, value);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

    // Writes the bytes to a file below the folder, making its parent folders.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString file = filePath(name);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return file;
    }

    // Asks a command-line tool to check a file; true when it exits with 0.
    static bool toolAccepts(const QString& program, const QStringList& arguments)
    {
        QProcess tool;
        tool.start(program, arguments);
        return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    // A real movie of a test pattern, made by ffmpeg.
    static bool makeMovie(const QString& file, int width, int height, int seconds)
    {
        QDir().mkpath(QFileInfo(file).path());
        const QString source = QStringLiteral("testsrc=size=%1x%2:rate=15:duration=%3").arg(width).arg(height).arg(seconds);
        return toolAccepts(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                       source, QStringLiteral("-c:v"), QStringLiteral("mpeg4"), file});
    }

private:
    QTemporaryDir folder_;
    std::map<const char*, QByteArray> saved_;
};
