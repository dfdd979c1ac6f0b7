#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTextStream>

// For tests: a throwaway default browser, PDF viewer and package installer in the current
// $XDG_DATA_HOME and $XDG_CONFIG_HOME. xdg-open hands them the address or the
// file, and they only write it to a log, which the test reads (and may hand
// on to a real browser it drives).
class DefaultApplications
{
public:
    DefaultApplications()
    {
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        m_log = data + QStringLiteral("/opened-by-default-applications.log");
        QFile::remove(m_log);
        QDir().mkpath(data + QStringLiteral("/applications"));
        QDir().mkpath(config);
        const QString opener = data + QStringLiteral("/tavrin-test-opener");
        write(opener, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(m_log));
        QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write(data + QStringLiteral("/applications/tavrin-test-opener.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Test opener\nExec=%1 %u\n"
                             "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;application/pdf;"
                             "application/vnd.debian.binary-package;\n")
                  .arg(opener));
        QString defaults = QStringLiteral("[Default Applications]\n");
        for (const char* type : {"x-scheme-handler/http", "x-scheme-handler/https", "text/html", "application/pdf",
                                 "application/vnd.debian.binary-package"})
            defaults += QString::fromLatin1(type) + QStringLiteral("=tavrin-test-opener.desktop\n");
        write(config + QStringLiteral("/mimeapps.list"), defaults);
        // xdg-open asks the desktop first; with none it uses these defaults.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("BROWSER");
    }

    // Every address or file opened so far, in order.
    QStringList opened() const
    {
        QFile log(m_log);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    static void write(const QString& path, const QString& text)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.toUtf8());
    }

    QString m_log;
};
