/*
 * Keeps the details of a presentation together with one flat list of its files, and works out most
 * answers from that list. Type and sequence are the keys: the highest sequence among all files
 * marks the current part of the recording, and the "current" and "previous" lookups start from it.
 * The field mutex guards the details and the three backups, while the methods here use files_
 * without taking it. Backups live outside the list, so they are not counted, measured or uploaded
 * with it, but they are deleted with it and must exist for allFilesExistOnDisk().
 */
#include "TavrinPresentation.h"

#include "FilePaths.h"
#include "TavrinVideoFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>

#include <algorithm>

namespace {

QString newUniqueId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void append(TavrinFileList& list, const TavrinFileList& more)
{
    list.insert(list.end(), more.begin(), more.end());
}

// A file that is not a media object counts as 0 instead of failing, so sums can run over mixed
// lists.
quint64 durationOf(const TavrinFilePtr& file)
{
    const auto media = std::dynamic_pointer_cast<TavrinMediaFile>(file);
    return media ? media->durationInMilliseconds() : 0;
}

QSizeF resolutionOf(const TavrinFilePtr& file)
{
    const auto video = std::dynamic_pointer_cast<TavrinVideoFile>(file);
    return video ? video->resolution() : QSizeF(0, 0);
}

QSizeF largestResolution(const TavrinFileList& files)
{
    QSizeF largest(0, 0);
    // Width and height grow separately, so the result may match no single file: 1920x1080 and
    // 1080x1920 give 1920x1920.
    for (const TavrinFilePtr& file : files)
        largest = largest.expandedTo(resolutionOf(file));
    return largest;
}

// The pointer must not refer to an element of the list itself, because std::erase moves elements
// while it still compares with it.
void deleteAndRemove(const TavrinFilePtr& file, TavrinFileList& files)
{
    if (!file)
        return;
    file->deleteFile();
    std::erase(files, file);
}

} // namespace

TavrinPresentation::TavrinPresentation()
    : presentationUniqueId_(newUniqueId())
    , diagnostics_(QStringLiteral(""))
{
}

// The copy gets its own file objects but keeps the unique id, so both presentations carry the same
// one. The backups are not taken over and start out null.
TavrinPresentation::TavrinPresentation(const TavrinPresentation& other)
    : IRecording(other)
    , IPresentationInfo(other)
    , LockedFields(other)
{
    // The virtual copy() keeps each file's class and may open its movie. That happens before the
    // lock is taken, so slow disk reads do not hold up users of the other object's fields.
    for (const TavrinFilePtr& file : other.files_)
        files_.push_back(file->copy());
    // One lock spans all the assignments, so a setter on another thread cannot leave the copy with
    // a mix of old and new fields. Only the source needs it, as nobody else can see the new object
    // yet.
    std::lock_guard lock(other.fieldsMutex());
    presentationUniqueId_ = other.presentationUniqueId_;
    title_ = other.title_;
    presentationDescription_ = other.presentationDescription_;
    presenterName_ = other.presenterName_;
    profileId_ = other.profileId_;
    folderHash_ = other.folderHash_;
    captionOption_ = other.captionOption_;
    startTime_ = other.startTime_;
    startTrimTime_ = other.startTrimTime_;
    endTrimTime_ = other.endTrimTime_;
    isTest_ = other.isTest_;
    isBatchUpload_ = other.isBatchUpload_;
    fileName_ = other.fileName_;
    diagnostics_ = other.diagnostics_;
}

TavrinPresentationPtr TavrinPresentation::create()
{
    return std::make_shared<TavrinPresentation>();
}

TavrinPresentationPtr TavrinPresentation::tavrinPresentationWithTitle(const QString& title, const QString& description,
                                                                      const QString& profileId,
                                                                      const QString& presenterName)
{
    TavrinPresentationPtr presentation = create();
    presentation->setTitle(title);
    presentation->setPresentationDescription(description);
    presentation->setProfileId(profileId);
    presentation->setPresenterName(presenterName);
    return presentation;
}

TavrinPresentationPtr TavrinPresentation::copy() const
{
    // Goes through the copy constructor, so a field added to the class must be added there as
    // well.
    return std::make_shared<TavrinPresentation>(*this);
}

TavrinFileList TavrinPresentation::filesForType(TavrinFileType type) const
{
    TavrinFileList matching;
    std::copy_if(files_.begin(), files_.end(), std::back_inserter(matching),
                 [type](const TavrinFilePtr& file) { return file->type() == type; });
    // Files are listed by sequence, whatever the order they were added in: 2, 0, 1 comes out as 0,
    // 1, 2. The sort is stable, so files with equal sequences keep their order in the list.
    std::stable_sort(matching.begin(), matching.end(), [](const TavrinFilePtr& a, const TavrinFilePtr& b) {
        return a->sequence() < b->sequence();
    });
    return matching;
}

TavrinFilePtr TavrinPresentation::fileForType(TavrinFileType type, quint64 sequence) const
{
    // Searches from the back, so when two files share type and sequence the one added last wins.
    const auto found = std::find_if(files_.rbegin(), files_.rend(), [&](const TavrinFilePtr& file) {
        return file->type() == type && file->sequence() == sequence;
    });
    return found == files_.rend() ? nullptr : *found;
}

bool TavrinPresentation::fileArrayHasFiles(const TavrinFileList& files)
{
    return !files.empty();
}

bool TavrinPresentation::hasImageFiles() const
{
    return fileArrayHasFiles(imageFiles());
}

TavrinFileList TavrinPresentation::imageFiles() const
{
    return filesForType(TavrinFileTypeImage);
}

TavrinFilePtr TavrinPresentation::currentImageFile() const
{
    return fileForType(TavrinFileTypeImage, currentSequence());
}

TavrinFilePtr TavrinPresentation::thumbnailFile() const
{
    const TavrinFileList thumbnails = filesForType(TavrinFileTypeThumbnail);
    // The thumbnail with the lowest sequence wins, unlike the "current" lookups, which want the
    // highest.
    return thumbnails.empty() ? nullptr : thumbnails.front();
}

TavrinFileList TavrinPresentation::filesToUpload() const
{
    // The groups follow one another in this fixed order, each sorted by sequence. Thumbnails are
    // left out, and so are the other types not named here.
    TavrinFileList upload = screenFiles();
    append(upload, tocFiles());
    append(upload, cameraFiles());
    append(upload, systemAudioFiles());
    append(upload, imageFiles());
    return upload;
}

bool TavrinPresentation::copyFilesTo(const QString& folder, const CopyProgressHandler& handler)
{
    // Stops at the first failure: files before it already point at their copies, while it and the
    // later ones keep their old paths. An empty list counts as success. The handler sees each file
    // on its own, so the percentage starts over with every file.
    return std::all_of(files_.begin(), files_.end(),
                       [&](const TavrinFilePtr& file) { return file->copyTo(folder, handler); });
}

void TavrinPresentation::deleteCurrentBackupFilesFromDisk()
{
    // backUps() takes the mutex itself and returns a copy, so the lock below must come after this
    // loop, and the disk work runs without it.
    for (const TavrinFilePtr& backUp : backUps())
        backUp->deleteFile();
    std::lock_guard lock(fieldsMutex());
    currentScreenRecordingBackUp_.reset();
    currentCameraRecordingBackUp_.reset();
    currentSystemImageBackUp_.reset();
}

std::vector<TavrinFilePtr> TavrinPresentation::backUps() const
{
    std::lock_guard lock(fieldsMutex());
    std::vector<TavrinFilePtr> set;
    // Copies the pointers under the lock, so the caller can use the files after it is released
    // even if a backup is replaced meanwhile.
    for (const TavrinFilePtr& backUp :
         {currentScreenRecordingBackUp_, currentCameraRecordingBackUp_, currentSystemImageBackUp_}) {
        if (backUp)
            set.push_back(backUp);
    }
    return set;
}

QString TavrinPresentation::diagnostics() const { return get(diagnostics_); }
void TavrinPresentation::setDiagnostics(const QString& diagnostics) { set(diagnostics_, diagnostics); }

QString TavrinPresentation::description() const
{
    QStringList fileDescriptions;
    for (const TavrinFilePtr& file : files_)
        fileDescriptions << file->description();
    // Building this text touches the disk, because sizeOfAllFiles() looks up every file in the
    // list.
    return QStringLiteral("title: %1\ndescription:%2\nprofileId: %3\nisTest: %4\nstarTime: %5\nstartTrim: %6\n"
                          "endTrim:%7\nsizeOfAllFiles: %8\nfiles: (%9)")
        .arg(title(), presentationDescription(), profileId())
        .arg(int(isTest()))
        .arg(startTime().toString(Qt::ISODate))
        .arg(startTrimTime())
        .arg(endTrimTime())
        .arg(sizeOfAllFiles())
        .arg(fileDescriptions.join(QStringLiteral(",\n")));
}

void TavrinPresentation::addFile(const TavrinFilePtr& file)
{
    // The file must not be null: the lookups dereference the entries without a check. Nothing
    // stops the same file from being added twice.
    files_.push_back(file);
}

void TavrinPresentation::insertFile(const TavrinFilePtr& file, quint64 sequence)
{
    // The file goes to the end of the list and no other file is renumbered. Its sequence alone
    // decides where filesForType() places it, and a value above all others makes it the current
    // part.
    file->setSequence(sequence);
    addFile(file);
}

void TavrinPresentation::removeFile(const TavrinFilePtr& file)
{
    // Compares pointers, not paths, and drops every entry for this object. The file on disk stays.
    std::erase(files_, file);
}

quint64 TavrinPresentation::fileCountByType(TavrinFileType type) const
{
    return std::count_if(files_.begin(), files_.end(),
                         [type](const TavrinFilePtr& file) { return file->type() == type; });
}

void TavrinPresentation::deleteAllFilesFromDisk()
{
    deleteAllFilesFromDiskIncludingRecordingSession(true);
}

void TavrinPresentation::deleteAllFilesFromDiskIncludingRecordingSession(bool includingRecordingSession)
{
    // Each file is deleted before its entry is dropped, since the entry holds the path. The list
    // ends up empty, so hasFiles() is false afterwards.
    while (!files_.empty()) {
        files_.back()->deleteFile();
        files_.pop_back();
    }
    // Runs before the test below, so the backups of a test recording are removed too.
    deleteCurrentBackupFilesFromDisk();
    // A test recording never writes the session file: the one on disk belongs
    // to a real recording, perhaps one waiting to be recovered.
    if (!includingRecordingSession || isTest())
        return;
    if (const std::optional<QUrl> sessionFile = FilePaths::recordingSessionUrl())
        QFile::remove(sessionFile->toLocalFile());
}

void TavrinPresentation::deleteCurrentFilesFromDisk()
{
    // All five lookups finish before the first deletion, and that matters because removing files
    // can lower currentSequence(). With screen 0, camera 0 and screen 1, only screen 1 is picked.
    // A camera lookup made after its removal would find sequence 0 current and delete camera 0 as
    // well.
    for (const TavrinFilePtr& file : {currentTocFile(), currentScreenFile(), currentCameraFile(),
                                      currentSystemAudioFile(), currentImageFile()})
        deleteAndRemove(file, files_);
    deleteCurrentBackupFilesFromDisk();
}

quint64 TavrinPresentation::startTrimTime() const { return get(startTrimTime_); }
// Stored as given, without comparing start and end; durationInSecondsWithTrimming() deals with a
// bad pair.
void TavrinPresentation::setStartTrimTime(quint64 milliseconds) { set(startTrimTime_, milliseconds); }
quint64 TavrinPresentation::endTrimTime() const { return get(endTrimTime_); }
void TavrinPresentation::setEndTrimTime(quint64 milliseconds) { set(endTrimTime_, milliseconds); }
QDateTime TavrinPresentation::startTime() const { return get(startTime_); }
void TavrinPresentation::setStartTime(const QDateTime& startTime) { set(startTime_, startTime); }
bool TavrinPresentation::isTest() const { return get(isTest_); }
// Must be set before the files are deleted, as it decides whether the session file survives.
void TavrinPresentation::setIsTest(bool isTest) { set(isTest_, isTest); }
bool TavrinPresentation::isBatchUpload() const { return get(isBatchUpload_); }
void TavrinPresentation::setIsBatchUpload(bool isBatchUpload) { set(isBatchUpload_, isBatchUpload); }
QString TavrinPresentation::fileName() const { return get(fileName_); }
void TavrinPresentation::setFileName(const QString& fileName) { set(fileName_, fileName); }

// Hands out the list itself, so a change made through the reference is a change to the
// presentation.
TavrinFileList& TavrinPresentation::files() { return files_; }
const TavrinFileList& TavrinPresentation::files() const { return files_; }
TavrinFileList TavrinPresentation::screenFiles() const { return filesForType(TavrinFileTypeScreen); }
TavrinFileList TavrinPresentation::cameraFiles() const { return filesForType(TavrinFileTypeCamera); }
TavrinFileList TavrinPresentation::tocFiles() const { return filesForType(TavrinFileTypeTableOfContents); }
TavrinFileList TavrinPresentation::systemAudioFiles() const { return filesForType(TavrinFileTypeSystemAudio); }

TavrinFileList TavrinPresentation::filesToMonitorForSize() const
{
    TavrinFileList monitored;
    // Either file may be missing for the current sequence, so nulls are filtered out and the
    // result holds at most two files.
    for (const TavrinFilePtr& file : {currentScreenFile(), currentCameraFile()}) {
        if (file)
            monitored.push_back(file);
    }
    return monitored;
}

TavrinFileList TavrinPresentation::filesToMonitorForDiskUsage() const
{
    // Covers the earlier parts as well, whereas filesToMonitorForSize() looks at the current ones
    // only.
    return filesToUpload();
}

quint64 TavrinPresentation::currentSequence() const
{
    // Taken over all types, so one type can run ahead of another: with screens 0 and 1 but only
    // camera 0, the result is 1 and currentCameraFile() is null. An empty list gives 0, the same
    // as a list with only first parts.
    quint64 largest = 0;
    for (const TavrinFilePtr& file : files_)
        largest = std::max(largest, file->sequence());
    return largest;
}

TavrinFilePtr TavrinPresentation::previousFileForType(TavrinFileType type) const
{
    const quint64 current = currentSequence();
    // Sequence 0 has no predecessor, and the unsigned subtraction would wrap to the largest
    // number. Above that the step is exactly one: at 3 only a file with sequence 2 is found, and a
    // gap gives null.
    return current == 0 ? nullptr : fileForType(type, current - 1);
}

TavrinFilePtr TavrinPresentation::currentScreenFile() const
{
    return fileForType(TavrinFileTypeScreen, currentSequence());
}

TavrinFilePtr TavrinPresentation::previousScreenFile() const
{
    return previousFileForType(TavrinFileTypeScreen);
}

TavrinFilePtr TavrinPresentation::currentCameraFile() const
{
    return fileForType(TavrinFileTypeCamera, currentSequence());
}

TavrinFilePtr TavrinPresentation::previousCameraFile() const
{
    return previousFileForType(TavrinFileTypeCamera);
}

TavrinFilePtr TavrinPresentation::currentTocFile() const
{
    return fileForType(TavrinFileTypeTableOfContents, currentSequence());
}

TavrinFilePtr TavrinPresentation::currentSystemAudioFile() const
{
    return fileForType(TavrinFileTypeSystemAudio, currentSequence());
}

TavrinFilePtr TavrinPresentation::previousSystemAudioFile() const
{
    return previousFileForType(TavrinFileTypeSystemAudio);
}

// Returns a copy of the shared pointer, so the file object stays alive for the caller even after
// the backups are cleared.
TavrinFilePtr TavrinPresentation::currentScreenRecordingBackUp() const { return get(currentScreenRecordingBackUp_); }
void TavrinPresentation::setCurrentScreenRecordingBackUp(const TavrinFilePtr& backUp)
{
    set(currentScreenRecordingBackUp_, backUp);
}
TavrinFilePtr TavrinPresentation::currentCameraRecordingBackUp() const { return get(currentCameraRecordingBackUp_); }
void TavrinPresentation::setCurrentCameraRecordingBackUp(const TavrinFilePtr& backUp)
{
    set(currentCameraRecordingBackUp_, backUp);
}
TavrinFilePtr TavrinPresentation::currentSystemImageBackUp() const { return get(currentSystemImageBackUp_); }
void TavrinPresentation::setCurrentSystemImageBackUp(const TavrinFilePtr& backUp)
{
    set(currentSystemImageBackUp_, backUp);
}

bool TavrinPresentation::hasFiles() const { return !files_.empty(); }
// Counting avoids the list that filesForType() would build and sort just to be tested for being
// empty.
bool TavrinPresentation::hasScreenFiles() const { return fileCountByType(TavrinFileTypeScreen) > 0; }
bool TavrinPresentation::hasTocFiles() const { return fileCountByType(TavrinFileTypeTableOfContents) > 0; }
bool TavrinPresentation::hasCameraFiles() const { return fileCountByType(TavrinFileTypeCamera) > 0; }

QSizeF TavrinPresentation::maxResolution() const
{
    // Images count along with screens, cameras do not. An entry that is not a TavrinVideoFile adds
    // 0x0 and leaves the result unchanged.
    TavrinFileList pictures = screenFiles();
    append(pictures, imageFiles());
    return largestResolution(pictures);
}

QSizeF TavrinPresentation::maxCameraResolution() const
{
    return largestResolution(cameraFiles());
}

quint64 TavrinPresentation::durationInMilliseconds() const
{
    quint64 total = 0;
    // Only the screen parts are added up; camera and system audio durations have no influence.
    for (const TavrinFilePtr& file : screenFiles())
        total += durationOf(file);
    return total;
}

double TavrinPresentation::durationInSecondsWithTrimming() const
{
    // Each value is read once, so the comparison and the subtraction below use the same pair. The
    // division is done in whole numbers before the conversion: a trim from 1000 to 12999
    // milliseconds gives 11.0, not 11.999.
    const quint64 start = startTrimTime();
    const quint64 end = endTrimTime();
    // An end before the start is an unset or broken trim, not a huge duration.
    return end > start ? double((end - start) / 1000) : 0.0;
}

quint64 TavrinPresentation::sizeOfAllFiles() const
{
    quint64 total = 0;
    for (const TavrinFilePtr& file : files_) {
        const QFileInfo info(file->path());
        // Missing files and empty paths add nothing, so the sum can be taken while files are still
        // being created. A file listed twice is counted twice.
        if (info.isFile())
            total += quint64(info.size());
    }
    return total;
}

bool TavrinPresentation::allFilesExistOnDisk() const
{
    const auto exists = [](const TavrinFilePtr& file) { return file->fileExistsOnDisk(); };
    // Kept in a variable because both iterators must come from the same vector; calling backUps()
    // twice would give two.
    const std::vector<TavrinFilePtr> backUpFiles = backUps();
    // With neither files nor backups this is true, so it does not show that anything was recorded.
    return std::all_of(files_.begin(), files_.end(), exists) &&
           std::all_of(backUpFiles.begin(), backUpFiles.end(), exists);
}

QString TavrinPresentation::title() const { return get(title_); }
void TavrinPresentation::setTitle(const QString& title) { set(title_, title); }
QString TavrinPresentation::presentationDescription() const { return get(presentationDescription_); }
void TavrinPresentation::setPresentationDescription(const QString& description)
{
    set(presentationDescription_, description);
}
QString TavrinPresentation::profileId() const { return get(profileId_); }
void TavrinPresentation::setProfileId(const QString& profileId) { set(profileId_, profileId); }
QString TavrinPresentation::folderHash() const { return get(folderHash_); }
void TavrinPresentation::setFolderHash(const QString& folderHash) { set(folderHash_, folderHash); }
qint64 TavrinPresentation::captionOption() const { return get(captionOption_); }
// Takes the raw number unchecked; tavrinCaptionsFromRawValue() tells whether it stands for a known
// choice.
void TavrinPresentation::setCaptionOption(qint64 captionOption) { set(captionOption_, captionOption); }
QString TavrinPresentation::presenterName() const { return get(presenterName_); }
void TavrinPresentation::setPresenterName(const QString& presenterName) { set(presenterName_, presenterName); }
QString TavrinPresentation::presentationUniqueId() const { return get(presentationUniqueId_); }
// Replaces the id generated by the constructor.
void TavrinPresentation::setPresentationUniqueId(const QString& uniqueId) { set(presentationUniqueId_, uniqueId); }
