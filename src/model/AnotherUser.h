#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

// Attack tests act as another local user ("nobody", in no group of ours):
// they start processes as that user, which only root may do. CI runs as
// root, so there a test that cannot act fails instead of being skipped.
#define SKIP_UNLESS_ANOTHER_USER_CAN_ACT()                                                                            \
    do {                                                                                                              \
        if (::geteuid() != 0) {                                                                                       \
            if (qgetenv("CI") == "true")                                                                              \
                FAIL() << "only root can act as another user";                                                        \
            GTEST_SKIP() << "only root can act as another user";                                                      \
        }                                                                                                             \
    } while (false)

namespace AnotherUser {

// Runs a program of the system as the other user.
inline void start(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setWorkingDirectory(QStringLiteral("/"));
    process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                         QStringLiteral("--clear-groups"), program} +
                                                 arguments);
}

// Writes the file as the other user, who must be able to reach its folder.
inline bool writeFile(const QString& path, const QByteArray& content)
{
    QProcess writer;
    start(writer, QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("cat > \"$0\""), path});
    writer.write(content);
    writer.closeWriteChannel();
    return writer.waitForFinished(10000) && writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
}

} // namespace AnotherUser
