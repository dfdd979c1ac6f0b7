/*
 * Checks a zip's entries and then extracts two of them, leaving all zip handling to the unzip
 * program. unpack() runs it up to three times: for the names, for the modes and for the
 * extraction, so with 60 seconds each it can block for about three minutes.
 */
#include "UpdateArchive.h"

#include <QProcess>

namespace {

const QString unzipProgram = QStringLiteral("/usr/bin/unzip");
constexpr int unzipTimeoutMilliseconds = 60000;

} // namespace

bool UpdateArchive::unpack(const QString& archivePath, const QString& folder)
{
    if (!entriesStayInside(archivePath))
        return false;
    bool succeeded = false;
    // With -o unzip overwrites existing files instead of asking, a question nobody would answer.
    unzip({QStringLiteral("-qq"), QStringLiteral("-o"), archivePath, QString::fromLatin1(packageEntry),
           QString::fromLatin1(signatureEntry), QStringLiteral("-d"), folder},
          &succeeded);
    return succeeded;
}

bool UpdateArchive::entriesStayInside(const QString& archivePath)
{
    bool listed = false;
    const QStringList names = unzip({QStringLiteral("-Z1"), archivePath}, &listed);
    if (!listed || names.isEmpty())
        return false;
    for (const QString& name : names) {
        if (!isSafeName(name))
            return false;
    }
    // The long listing starts each entry with its Unix mode; 'l' is a link.
    const QStringList details = unzip({QStringLiteral("-Zs"), archivePath}, &listed);
    for (const QString& line : details) {
        if (line.startsWith(u'l'))
            return false;
    }
    // By now this holds the result of the second listing; a failed one must not pass for an
    // archive without links.
    return listed;
}

bool UpdateArchive::isSafeName(const QString& name)
{
    if (name.startsWith(u'/') || name.contains(u'\\'))
        return false;
    // Compares whole parts: "a/../b" is refused, while "a..b" is a plain name and passes.
    const QStringList parts = name.split(u'/');
    return !parts.contains(QStringLiteral(".."));
}

QStringList UpdateArchive::unzip(const QStringList& arguments, bool* succeeded)
{
    QProcess process;
    process.start(unzipProgram, arguments);
    // Also false when the program could not be started. The output is returned even then, so
    // callers have to look at succeeded.
    const bool ended = process.waitForFinished(unzipTimeoutMilliseconds);
    if (!ended)
        process.kill();
    *succeeded = ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}
