/*
 * Finds out whether an earlier recording session left movies behind, rebuilds those that still
 * have a backup index, and puts the rebuilt files in the place of the originals. The status check
 * comes first, because it loads the saved session into the shared presentation that the later
 * steps read. Rebuilding then runs on pool threads, which report through progress items and note
 * each successful output in a mutex-guarded set. Once the items have reached 1, the update step
 * consults that set, repoints the presentation, saves it and deletes the replaced files.
 */
#include "DisasterRecoveryController.h"

#include "FilePaths.h"
#include "ModelHelper.h"
#include "MovieProperties.h"
#include "PLOXRecoveryBridge.h"
#include "PresentationInfoPlistSerializer.h"
#include "RecordingPlistSerializer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <iostream>

namespace {

// Held back from the item until the rebuilt movie is closed, so that a sheet
// that finishes at 1 never finds a movie still being written.
constexpr double s_beforeTheEnd = 0.999;

DisasterRecoveryStatus s_status = DisasterRecoveryStatus::noRecovery;

// A null pointer on either side counts as no backup, so callers can pass an absent camera pair
// unchecked. The status, the start of recovery and the final replacement share this test, which
// keeps them agreed on which movies get rebuilt.
bool hasBackupOnDisk(const TavrinFilePtr& movie, const TavrinFilePtr& backUp)
{
    return movie && backUp && movie->fileExistsOnDisk() && backUp->fileExistsOnDisk();
}

// A movie closed normally has lost its backup index, so a recording with
// earlier segments never has all of them: only the current movies decide.
DisasterRecoveryStatus statusOf(const TavrinPresentation& presentation)
{
    if (hasBackupOnDisk(presentation.currentScreenFile(), presentation.currentScreenRecordingBackUp())
        || hasBackupOnDisk(presentation.currentCameraFile(), presentation.currentCameraRecordingBackUp()))
        return DisasterRecoveryStatus::backupAvailable;
    return DisasterRecoveryStatus::videoAvailable;
}

// Movies all gone: the uploader service took them (the recorder ended before
// it heard so), and there is nothing left to offer.
bool anyMovieOnDisk(const TavrinPresentation& presentation)
{
    TavrinFileList movies = presentation.screenFiles();
    const TavrinFileList cameraMovies = presentation.cameraFiles();
    movies.insert(movies.end(), cameraMovies.begin(), cameraMovies.end());
    // An empty list gives false. The entries are dereferenced unchecked, so the lists must hold no
    // null pointers.
    return std::any_of(movies.begin(), movies.end(), [](const TavrinFilePtr& movie) { return movie->fileExistsOnDisk(); });
}

DisasterRecoveryStatus decideStatus()
{
    const std::optional<QUrl> session = FilePaths::recordingSessionUrl();
    if (!session || !QFileInfo::exists(session->toLocalFile()))
        return DisasterRecoveryStatus::noRecovery;
    const TavrinPresentationPtr presentation = ModelHelper::sharedHelper().tavrinPresentation();
    PresentationInfoPlistSerializer::rehydratePresentationInfo(*presentation, *session);
    // The order matters: the movie lists are filled by the rehydration, so they can be examined
    // only after it succeeds.
    if (!RecordingPlistSerializer::rehydrateRecording(*presentation, *session) || !presentation->hasScreenFiles()
        || !anyMovieOnDisk(*presentation))
        return DisasterRecoveryStatus::noRecovery;
    return statusOf(*presentation);
}

} // namespace

DisasterRecoveryController::DisasterRecoveryController()
    : m_writtenOutputs(std::make_shared<WrittenOutputs>())
{
}

// The disk is examined on the first check only; later calls return the stored answer, even if
// files have since been rebuilt or deleted.
DisasterRecoveryStatus DisasterRecoveryController::recoveryStatus()
{
    if (!hasCheckedStatus) {
        hasCheckedStatus = true;
        s_status = decideStatus();
    }
    return s_status;
}

// Returns without waiting for the rebuilds. With both pairs on disk, two jobs are queued and may
// run at the same time, each with its own output path.
void DisasterRecoveryController::startRecovery()
{
    const TavrinPresentationPtr presentation = ModelHelper::sharedHelper().tavrinPresentation();
    const std::pair<TavrinFilePtr, TavrinFilePtr> movies[] = {
        {presentation->currentScreenFile(), presentation->currentScreenRecordingBackUp()},
        {presentation->currentCameraFile(), presentation->currentCameraRecordingBackUp()},
    };
    for (const auto& [movie, backUp] : movies) {
        if (hasBackupOnDisk(movie, backUp))
            recoverFile(movie->path(), backUp->path(), recoveredURL(movie->path()));
    }
}

void DisasterRecoveryController::recoverFile(const QString& dataPath, const QString& bifPath,
                                             const QString& outputPath)
{
    const auto item = std::make_shared<ProgressItem>();
    m_progressItems.append(item);
    const std::shared_ptr<WrittenOutputs> written = m_writtenOutputs;
    // The job captures shared pointers and copies of the paths rather than the controller, so it
    // can finish even if the controller is destroyed first.
    QThreadPool::globalInstance()->start([item, written, dataPath, bifPath, outputPath] {
        const bool recovered = PLOXRecoveryBridge::recoverWithDataURL(
            dataPath, bifPath, outputPath,
            [&item](double fraction) { item->reportProgress(std::min(fraction, s_beforeTheEnd)); });
        if (recovered) {
            // The output is noted before the item reaches 1; in the reverse order, a caller
            // reacting to 1 could find the path absent and keep the original.
            std::lock_guard lock(written->mutex);
            written->paths.insert(outputPath);
        }
        // Reached after a failed rebuild too, so 1 means finished, not recovered.
        item->reportProgress(1.0);
    });
}

QString DisasterRecoveryController::recoveredURL(const QString& originalPath)
{
    // Only the last suffix is split off: "take.1.mov" becomes "take.1.recovered.mov" in the same
    // folder.
    const QFileInfo original(originalPath);
    return original.dir().filePath(original.completeBaseName() + QStringLiteral(".recovered.") + original.suffix());
}

// Returns the paths of originals whose rebuild could not be used; these keep their backup
// reference. Called before a job has finished, it treats that movie as not rebuilt.
QStringList DisasterRecoveryController::updateAndCleanPresentationFiles()
{
    const TavrinPresentationPtr presentation = ModelHelper::sharedHelper().tavrinPresentation();
    QStringList toDelete;
    QStringList kept;
    if (replaceWithRecovered(presentation->currentScreenFile(), presentation->currentScreenRecordingBackUp(), toDelete))
        presentation->setCurrentScreenRecordingBackUp(nullptr);
    else
        kept << presentation->currentScreenFile()->path();
    if (replaceWithRecovered(presentation->currentCameraFile(), presentation->currentCameraRecordingBackUp(), toDelete))
        presentation->setCurrentCameraRecordingBackUp(nullptr);
    else
        kept << presentation->currentCameraFile()->path();
    // The session is saved before anything is deleted, so an interruption between the two leaves
    // it naming the rebuilt movies, not removed ones.
    if (const std::optional<QUrl> session = FilePaths::recordingSessionUrl()) {
        PresentationInfoPlistSerializer::writePresentationInfo(*presentation, *session);
        RecordingPlistSerializer::writeRecording(*presentation, *session);
    }
    cleanupFiles(toDelete);
    return kept;
}

// False when the movie was rebuilt but its rebuild is not a movie that opens:
// the original then stays, so nothing recorded is lost to a failed rebuild. A
// movie without a backup index was not rebuilt and stays as it is.
bool DisasterRecoveryController::replaceWithRecovered(const TavrinFilePtr& movie, const TavrinFilePtr& backUp,
                                                      QStringList& toDelete) const
{
    if (!hasBackupOnDisk(movie, backUp))
        return true;
    const QString recovered = recoveredURL(movie->path());
    if (!opens(recovered))
        return false;
    toDelete << movie->path();
    if (backUp)
        toDelete << backUp->path();
    // The old path has to be queued for deletion before this call, since afterwards the movie
    // names the rebuilt file.
    movie->setPath(recovered);
    return true;
}

bool DisasterRecoveryController::opens(const QString& recoveredPath) const
{
    {
        // The lock covers just the lookup, so reading the movie's duration doesn't hold up a job
        // that is noting its output. A file left at this path by an earlier run isn't in the set
        // and is refused.
        std::lock_guard lock(m_writtenOutputs->mutex);
        if (!m_writtenOutputs->paths.contains(recoveredPath))
            return false;
    }
    return MovieProperties(recoveredPath).durationInSeconds() > 0;
}

void DisasterRecoveryController::cleanupFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        QFile file(path);
        // A failed removal is logged and the loop goes on to the remaining paths.
        if (!file.remove())
            std::cout << "failed to remove file " << QUrl::fromLocalFile(path).toString().toStdString()
                      << ".  Error: " << file.errorString().toStdString() << std::endl;
    }
}

void DisasterRecoveryController::deleteRecoveryFiles()
{
    ModelHelper::sharedHelper().tavrinPresentation()->deleteAllFilesFromDisk();
}
