/*
 * Keeps one recording as a list of files, told apart by type and sequence number, beside the
 * descriptive fields of the two interfaces it implements. The list drives most answers: the
 * largest sequence in it marks the current segment, and the current and previous accessors, the
 * upload order, the sizes and the deletions all work from the list as it stands. Backup files are
 * held in separate references outside that list. Duplicates are made through copy(), whose file
 * objects can be pointed elsewhere without touching the original's.
 */
#pragma once

#include "IPresentationInfo.h"
#include "IRecording.h"
#include "LockedFields.h"

#include <memory>

// Declared ahead of the class so that the shared pointer alias can appear in the signatures of
// create() and copy().
class TavrinPresentation;
using TavrinPresentationPtr = std::shared_ptr<TavrinPresentation>;

// One recording or one imported item: its files and the fields that go to
// the server with it. Field accessors are safe from any thread; the file list
// is changed by one thread at a time.
class TavrinPresentation : public IRecording, public IPresentationInfo, private LockedFields {
public:
    // Gives the new presentation a unique identifier of its own, so two fresh ones differ before
    // any setter has run.
    TavrinPresentation();
    // Copies every file and the descriptive fields, keeping the unique
    // identifier; the backup references are not copied.
    TavrinPresentation(const TavrinPresentation& other);
    TavrinPresentation& operator=(const TavrinPresentation&) = delete;

    static TavrinPresentationPtr create();
    static TavrinPresentationPtr tavrinPresentationWithTitle(const QString& title, const QString& description,
                                                             const QString& profileId, const QString& presenterName);
    // The result shares the identifier with its source but has its own file objects, so changing a
    // path in one leaves the other's as it was.
    TavrinPresentationPtr copy() const;

    TavrinFileList filesForType(TavrinFileType type) const;
    // Type and sequence need not be unique in the list. When two files share both, the one added
    // last is the answer.
    TavrinFilePtr fileForType(TavrinFileType type, quint64 sequence) const;
    static bool fileArrayHasFiles(const TavrinFileList& files);
    bool hasImageFiles() const;
    TavrinFileList imageFiles() const;
    TavrinFilePtr currentImageFile() const;
    TavrinFilePtr thumbnailFile() const;
    // The files handed to the uploader, in the order it gets them.
    TavrinFileList filesToUpload() const;
    // Copies the files one by one into the folder, pointing each at its copy;
    // stops at the first failure. Meant for a copy of the presentation.
    bool copyFilesTo(const QString& folder, const CopyProgressHandler& handler = nullptr);
    void deleteCurrentBackupFilesFromDisk();
    // Not null even when nothing has been set, unlike title().
    QString diagnostics() const;
    void setDiagnostics(const QString& diagnostics);
    QString description() const;

    // IRecording
    void addFile(const TavrinFilePtr& file) override;
    // Writes the given sequence into the file object itself, so the caller's pointer shows the new
    // number too.
    void insertFile(const TavrinFilePtr& file, quint64 sequence) override;
    void removeFile(const TavrinFilePtr& file) override;
    quint64 fileCountByType(TavrinFileType type) const override;
    void deleteAllFilesFromDisk() override;
    void deleteAllFilesFromDiskIncludingRecordingSession(bool includingRecordingSession) override;
    // Takes the files with the largest sequence off the disk and out of the list, along with the
    // backups. The segment before them then becomes the current one.
    void deleteCurrentFilesFromDisk() override;
    quint64 startTrimTime() const override;
    void setStartTrimTime(quint64 milliseconds) override;
    quint64 endTrimTime() const override;
    void setEndTrimTime(quint64 milliseconds) override;
    QDateTime startTime() const override;
    void setStartTime(const QDateTime& startTime) override;
    bool isTest() const override;
    void setIsTest(bool isTest) override;
    bool isBatchUpload() const override;
    void setIsBatchUpload(bool isBatchUpload) override;
    QString fileName() const override;
    void setFileName(const QString& fileName) override;
    TavrinFileList& files() override;
    const TavrinFileList& files() const;
    TavrinFileList screenFiles() const override;
    TavrinFileList cameraFiles() const override;
    TavrinFileList tocFiles() const override;
    TavrinFileList systemAudioFiles() const override;
    TavrinFileList filesToMonitorForSize() const override;
    TavrinFileList filesToMonitorForDiskUsage() const override;
    // Found from the largest sequence in the list, whatever the order of adding; table of contents
    // files count too. An empty list also gives 0, so use hasFiles() to tell it from a first
    // segment.
    quint64 currentSequence() const override;
    TavrinFilePtr currentScreenFile() const override;
    // Null while the current sequence is 0, as no segment comes before it.
    TavrinFilePtr previousScreenFile() const override;
    TavrinFilePtr currentCameraFile() const override;
    TavrinFilePtr previousCameraFile() const override;
    TavrinFilePtr currentTocFile() const override;
    TavrinFilePtr currentSystemAudioFile() const override;
    TavrinFilePtr previousSystemAudioFile() const override;
    TavrinFilePtr currentScreenRecordingBackUp() const override;
    void setCurrentScreenRecordingBackUp(const TavrinFilePtr& backUp) override;
    TavrinFilePtr currentCameraRecordingBackUp() const override;
    void setCurrentCameraRecordingBackUp(const TavrinFilePtr& backUp) override;
    TavrinFilePtr currentSystemImageBackUp() const override;
    void setCurrentSystemImageBackUp(const TavrinFilePtr& backUp) override;
    bool hasFiles() const override;
    bool hasScreenFiles() const override;
    bool hasTocFiles() const override;
    bool hasCameraFiles() const override;
    // Width and height are maximised separately, so the result may match no single file: 320x240
    // and 100x900 give 320x900.
    QSizeF maxResolution() const override;
    QSizeF maxCameraResolution() const override;
    quint64 durationInMilliseconds() const override;
    // Drops the fraction of a second: 1500 to 4999 gives 3.0. An end before the start gives 0.
    double durationInSecondsWithTrimming() const override;
    // A file missing from disk adds nothing and does not make the call fail.
    quint64 sizeOfAllFiles() const override;
    // True for an empty list, so it does not prove that there is anything to upload.
    bool allFilesExistOnDisk() const override;

    // IPresentationInfo
    QString title() const override;
    void setTitle(const QString& title) override;
    QString presentationDescription() const override;
    void setPresentationDescription(const QString& description) override;
    QString profileId() const override;
    void setProfileId(const QString& profileId) override;
    QString folderHash() const override;
    void setFolderHash(const QString& folderHash) override;
    qint64 captionOption() const override;
    void setCaptionOption(qint64 captionOption) override;
    QString presenterName() const override;
    void setPresenterName(const QString& presenterName) override;
    QString presentationUniqueId() const override;
    void setPresentationUniqueId(const QString& uniqueId) override;

private:
    TavrinFilePtr previousFileForType(TavrinFileType type) const;
    std::vector<TavrinFilePtr> backUps() const;

    TavrinFileList files_;
    QString presentationUniqueId_;
    QString title_;
    QString presentationDescription_;
    QString presenterName_;
    QString profileId_;
    QString folderHash_;
    qint64 captionOption_ = 0;
    QDateTime startTime_;
    quint64 startTrimTime_ = 0;
    quint64 endTrimTime_ = 0;
    bool isTest_ = false;
    bool isBatchUpload_ = false;
    QString fileName_;
    QString diagnostics_;
    // Kept apart from files_, so a backup does not enter the size total.
    TavrinFilePtr currentScreenRecordingBackUp_;
    TavrinFilePtr currentCameraRecordingBackUp_;
    TavrinFilePtr currentSystemImageBackUp_;
};
