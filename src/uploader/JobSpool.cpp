/*
 * Keeps upload jobs as XML files in one folder and lists, adds, rewrites, removes and upgrades
 * them. A job enters through addJob, which picks a free name, and comes back through
 * getCurrentJobs as a handle that knows its file; updating and removing then work on that path.
 * The mutex orders calls on one spool object, while SpoolFileWriter's one-step publishing covers
 * other spools and processes using the same folder.
 */
#include "JobSpool.h"

#include "SpoolFileWriter.h"
#include "StringConversions.h"
#include "VersionCompare.h"

#include <QDebug>
#include <QFile>

#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fnmatch.h>

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

const QString kVersion = QStringLiteral("version");
const QString kMetadata = QStringLiteral("metadata");

void stopServiceForUnreadableSpool(const QString& folder)
{
    qCritical() << "Cannot open the spool folder" << folder << "- the uploader stops";
    // Ends the process at once, without destructors or exit handlers, while the caller still holds
    // the spool lock.
    std::_Exit(0);
}

}  // namespace

JobSpool::JobSpool(QString folder) : m_folder(std::move(folder)) {}

void JobSpool::getCurrentJobs(std::vector<std::unique_ptr<JobHandle>>& jobs)
{
    std::lock_guard lock(m_mutex);
    std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(QFile::encodeName(m_folder).constData()));
    if (!directory)
        stopServiceForUnreadableSpool(m_folder);
    while (const dirent* entry = ::readdir(directory.get())) {
        // The match is case-sensitive: "upload17.xml" is taken, "Upload17.xml" is not. The
        // writer's temporary files begin with a dot and so stay out of the list.
        if (::fnmatch("upload*.xml", entry->d_name, 0) != 0)
            continue;
        const QString path = m_folder + QLatin1Char('/') + QFile::decodeName(entry->d_name);
        // A damaged job file still gets a handle, with an empty job but a valid path, so it can be
        // removed.
        jobs.push_back(std::make_unique<JobHandle>(path, false));
    }
}

bool JobSpool::removeJob(JobHandle& handle)
{
    std::lock_guard lock(m_mutex);
    const QString path = handle.path();
    // The handle keeps its path after a removal, so a second call finds no file and returns false.
    return !path.isEmpty() && QFile::remove(path);
}

bool JobSpool::updateJob(JobHandle& handle)
{
    // The lock is taken in the overload; taking it here as well would deadlock, as the mutex is
    // not recursive.
    updateJob(handle.job());
    return true;
}

bool JobSpool::updateJob(UploadJob& job)
{
    std::lock_guard lock(m_mutex);
    return updateJobLocked(job);
}

// The caller must hold m_mutex.
bool JobSpool::updateJobLocked(UploadJob& job)
{
    if (!job.path())
        return false;
    return SpoolFileWriter::replaceFile(*job.path(), job.createXML());
}

bool JobSpool::addJob(JobHandle& handle)
{
    addJob(handle.job());
    return true;
}

bool JobSpool::addJob(UploadJob& job)
{
    std::lock_guard lock(m_mutex);
    const QByteArray xml = job.createXML();
    const auto now = static_cast<qint64>(std::time(nullptr));
    // Names count up from the current second: if upload1700000000.xml is taken,
    // upload1700000001.xml is tried next.
    for (qint64 k = 0;; ++k) {
        const QString path = m_folder + QStringLiteral("/upload%1.xml").arg(now + k);
        // This check merely saves writing a temporary file for a name known to be taken. Another
        // process may still take the name afterwards, which NameTaken reports.
        if (QFile::exists(path))
            continue;
        switch (SpoolFileWriter::writeNewFile(path, xml)) {
        case SpoolFileWriter::NewFileResult::Written:
            return true;
        case SpoolFileWriter::NewFileResult::NameTaken:
            continue;
        case SpoolFileWriter::NewFileResult::Failed:
            qWarning() << "Cannot write a job file into" << m_folder;
            // Other failures, such as a full disk, would repeat for the next names too, so the
            // search ends here.
            return false;
        }
    }
}

void JobSpool::upgradeJob(JobHandle& handle)
{
    const QString version = handle.valueForTag(kVersion);
    if (version.isEmpty()) {
        upgradeToFirstVersion(handle);
        return;
    }
    // A job at "1.1.0" needs nothing but the new version number; one already at "2.0.0" is neither
    // changed nor written.
    if (VersionCompare::versionIsGreaterThanOrEqualTo(version, QStringLiteral("1.1.0")) &&
        VersionCompare::versionIsLessThan(version, QStringLiteral("2.0.0"))) {
        handle.setValueForTag(kVersion, QStringLiteral("2.0.0"));
        updateJob(handle);
    }
}

// Jobs written before versions existed: durations were in seconds, and the
// server objects they named are gone, so the job is sent again as a guest's.
void JobSpool::upgradeToFirstVersion(JobHandle& handle)
{
    handle.resetJob();
    handle.setValueForTag(QStringLiteral("profileId"), QStringLiteral("-1"));

    QVariantMap metadata = handle.job().valueForTag(kMetadata).toMap();
    // Seconds become milliseconds: "90" gives 90000. The trim points below then span 0 to 90000,
    // the whole recording.
    const qint64 durationMs =
        StringConversions::qvxLongLongValue(metadata.value(QStringLiteral("presentationDuration")).toString()) * 1000;
    metadata.insert(QStringLiteral("presentationDuration"), QString::number(durationMs));
    metadata.insert(QStringLiteral("selectedProfile"), QStringLiteral("-1"));
    metadata.insert(QStringLiteral("startTrimPoint"), QStringLiteral("0"));
    metadata.insert(QStringLiteral("endTrimPoint"), QString::number(durationMs));
    // toMap() returned a copy, so the changed dictionary has to be stored back.
    handle.job().setValueForTag(metadata, kMetadata);

    for (const char* identity : {"presenterName", "presenterEmail"}) {
        const QString key = QLatin1String(identity);
        if (metadata.contains(key))
            handle.setValueForTag(key, metadata.value(key).toString());
    }
    handle.setValueForTag(QStringLiteral("authCode"), QString(QLatin1String("")));
    handle.setValueForTag(kVersion, QStringLiteral("1.1.0"));
    for (int index = 0; index < handle.numberOfFiles(); ++index)
        handle.job().infoForFileNumber(index).insert(QStringLiteral("fileId"), QString(QLatin1String("")));
    // Everything is saved in one replacement. If the process stops earlier, the file still has no
    // version and its duration is still in seconds, so the next upgrade starts over without
    // multiplying twice.
    updateJob(handle);
}
