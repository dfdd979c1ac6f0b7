#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>

#include <cstdlib>

// For tests that run programs of the build as another user: the build folder
// may lie where that user cannot reach (below a private home), so the programs
// run from copies in a fresh folder that everyone may enter. Root owns the
// copies and no one else may write them, as the service asks of a trusted
// client. The folder goes with the object.
class ReachableProgramFolder
{
public:
    ReachableProgramFolder()
    {
        QByteArray folder = QFile::encodeName(QDir::tempPath() + QStringLiteral("/programs-XXXXXX"));
        if (::mkdtemp(folder.data()) && ::chmod(folder.constData(), 0755) == 0)
            m_path = QFile::decodeName(folder);
    }
    ~ReachableProgramFolder()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    ReachableProgramFolder(const ReachableProgramFolder&) = delete;
    ReachableProgramFolder& operator=(const ReachableProgramFolder&) = delete;

    // The copy's path, or an empty one when the file could not be copied.
    QString copy(const QString& file) const
    {
        const QString copied = m_path + u'/' + QFileInfo(file).fileName();
        if (m_path.isEmpty() || !QFile::copy(file, copied) || ::chmod(QFile::encodeName(copied).constData(), 0755) != 0)
            return {};
        return copied;
    }

private:
    QString m_path;
};
