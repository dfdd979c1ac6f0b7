/*
 * Pure interface through which callers register the files of a recording and ask for them again by
 * kind or by segment. Trim times, flags and back-up files are kept beside the file list. Sizes,
 * durations and resolutions are answered for the recording as a whole, so callers need not walk
 * the files themselves.
 */
#pragma once

#include "TavrinFile.h"

#include <QDateTime>
#include <QSizeF>
#include <QString>

#include <vector>

using TavrinFileList = std::vector<TavrinFilePtr>;

// The recording side of a presentation: its files grouped by segment. The
// current sequence is the largest sequence over all files (0 without files);
// "current" files carry it, "previous" files carry it minus one. Every list
// of files it answers is sorted by ascending sequence.
class IRecording {
public:
    virtual ~IRecording() = default;

    virtual void addFile(const TavrinFilePtr& file) = 0;
    // Unlike addFile, this takes the sequence from the caller, and a larger one than before raises
    // the current sequence.
    virtual void insertFile(const TavrinFilePtr& file, quint64 sequence) = 0;
    virtual void removeFile(const TavrinFilePtr& file) = 0;
    virtual quint64 fileCountByType(TavrinFileType type) const = 0;
    virtual void deleteAllFilesFromDisk() = 0;
    virtual void deleteAllFilesFromDiskIncludingRecordingSession(bool includingRecordingSession) = 0;
    virtual void deleteCurrentFilesFromDisk() = 0;

    // Trim times are in milliseconds, as the setters' parameters say.
    virtual quint64 startTrimTime() const = 0;
    virtual void setStartTrimTime(quint64 milliseconds) = 0;
    virtual quint64 endTrimTime() const = 0;
    virtual void setEndTrimTime(quint64 milliseconds) = 0;
    virtual QDateTime startTime() const = 0;
    virtual void setStartTime(const QDateTime& startTime) = 0;
    virtual bool isTest() const = 0;
    virtual void setIsTest(bool isTest) = 0;
    virtual bool isBatchUpload() const = 0;
    virtual void setIsBatchUpload(bool isBatchUpload) = 0;
    virtual QString fileName() const = 0;
    virtual void setFileName(const QString& fileName) = 0;

    // Answers a reference that callers can change, and is therefore not const; the lists below are
    // returned by value, so adding to or removing from them does not alter the recording's own
    // list.
    virtual TavrinFileList& files() = 0;
    virtual TavrinFileList screenFiles() const = 0;
    virtual TavrinFileList cameraFiles() const = 0;
    virtual TavrinFileList tocFiles() const = 0;
    virtual TavrinFileList systemAudioFiles() const = 0;
    virtual TavrinFileList filesToMonitorForSize() const = 0;
    virtual TavrinFileList filesToMonitorForDiskUsage() const = 0;

    // With sequences 1, 2 and 2 the current one is 2 and the previous files are those with 1. The
    // type is unsigned, so subtracting one from 0 would wrap to the largest value instead of
    // giving -1.
    virtual quint64 currentSequence() const = 0;
    virtual TavrinFilePtr currentScreenFile() const = 0;
    virtual TavrinFilePtr previousScreenFile() const = 0;
    virtual TavrinFilePtr currentCameraFile() const = 0;
    virtual TavrinFilePtr previousCameraFile() const = 0;
    virtual TavrinFilePtr currentTocFile() const = 0;
    virtual TavrinFilePtr currentSystemAudioFile() const = 0;
    virtual TavrinFilePtr previousSystemAudioFile() const = 0;

    // The back-ups have setters, while the current files above follow from the sequence numbers.
    virtual TavrinFilePtr currentScreenRecordingBackUp() const = 0;
    virtual void setCurrentScreenRecordingBackUp(const TavrinFilePtr& backUp) = 0;
    virtual TavrinFilePtr currentCameraRecordingBackUp() const = 0;
    virtual void setCurrentCameraRecordingBackUp(const TavrinFilePtr& backUp) = 0;
    virtual TavrinFilePtr currentSystemImageBackUp() const = 0;
    virtual void setCurrentSystemImageBackUp(const TavrinFilePtr& backUp) = 0;

    virtual bool hasFiles() const = 0;
    virtual bool hasScreenFiles() const = 0;
    virtual bool hasTocFiles() const = 0;
    virtual bool hasCameraFiles() const = 0;

    virtual QSizeF maxResolution() const = 0;
    virtual QSizeF maxCameraResolution() const = 0;
    // Mind the units: this is whole milliseconds, the trimmed duration is seconds with a fraction,
    // so 1500 here compares with 1.5 there.
    virtual quint64 durationInMilliseconds() const = 0;
    virtual double durationInSecondsWithTrimming() const = 0;
    virtual quint64 sizeOfAllFiles() const = 0;
    virtual bool allFilesExistOnDisk() const = 0;
};
