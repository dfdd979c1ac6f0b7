/*
 * Gathers the details and files of one upload. Files go in through the add methods, which keep
 * numbering, total duration and maximum resolution in step with the list; there are setters for
 * the other details. Setters accept any value, so isValidWithError() has to be asked before the
 * presentation is used.
 */
#pragma once

#include "TavrinError.h"
#include "TavrinScreenRecordingFile.h"
#include "TavrinXMPFile.h"

#include <QDateTime>
#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace VorleskTavrin {

// What the plug-in uploads: details, media files in order and an optional
// XMP side file.
class TavrinPresentation
{
public:
    // Applies to the title and the description separately.
    static constexpr qsizetype maximumTextLength = 250;

    const QString& title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    const QString& presentationDescription() const { return m_presentationDescription; }
    void setPresentationDescription(const QString& description) { m_presentationDescription = description; }
    const QDateTime& startTime() const { return m_startTime; }
    void setStartTime(const QDateTime& startTime) { m_startTime = startTime; }
    // Trim times are in milliseconds; for a video the end must be greater than the start.
    quint64 startTrimTime() const { return m_startTrimTime; }
    void setStartTrimTime(quint64 milliseconds) { m_startTrimTime = milliseconds; }
    quint64 endTrimTime() const { return m_endTrimTime; }
    void setEndTrimTime(quint64 milliseconds) { m_endTrimTime = milliseconds; }
    // Null when there is no side file, so test it before use.
    const TavrinXMPFilePtr& XMPFile() const { return m_XMPFile; }
    void setXMPFile(const TavrinXMPFilePtr& file) { m_XMPFile = file; }
    bool shouldDisableQuizUpload() const { return m_shouldDisableQuizUpload; }
    void setShouldDisableQuizUpload(bool disable) { m_shouldDisableQuizUpload = disable; }
    // Belongs to the presentation as a whole and is separate from each file's own type; adding an
    // image does not change it.
    int captureType() const { return m_captureType; }
    void setCaptureType(int captureType) { m_captureType = captureType; }
    QSizeF maxResolution() const { return m_maxResolution; }
    quint64 totalDurationInMilliseconds() const { return m_totalDurationInMilliseconds; }

    void addScreenRecordingFile(const QUrl& path, quint64 durationInMilliseconds, double width, double height);
    void addImageFile(const QUrl& path, double width, double height);
    void setXMPFileWithPath(const QUrl& path);

    // Read-only access to the list, though the shared pointers still let a caller alter the files
    // themselves.
    const QList<TavrinScreenRecordingFilePtr>& screenRecordingFiles() const { return m_screenRecordingFiles; }
    // Builds a new list on each call, but its entries are the same shared files.
    QList<TavrinFilePtr> allFiles() const;
    QList<TavrinScreenRecordingFilePtr> imageFiles() const;

    // The first broken rule decides; the error is cleared when valid.
    bool isValidWithError(std::optional<TavrinError>* error = nullptr) const;

private:
    // Writes to the error only when a text is too long, and accepts a null pointer.
    bool textsAreValid(std::optional<TavrinError>* error) const;
    bool filePathsAreValid() const;

    QString m_title;
    QString m_presentationDescription;
    QList<TavrinScreenRecordingFilePtr> m_screenRecordingFiles;
    // Starts at zero because a default QSizeF is -1 by -1.
    QSizeF m_maxResolution{0, 0};
    quint64 m_totalDurationInMilliseconds = 0;
    // Invalid until set, which is enough to fail validation.
    QDateTime m_startTime;
    quint64 m_startTrimTime = 0;
    // Equal to the start by default, so a video presentation is invalid until an end is set.
    quint64 m_endTrimTime = 0;
    TavrinXMPFilePtr m_XMPFile;
    bool m_shouldDisableQuizUpload = false;
    int m_captureType = TavrinCaptureTypeVideo;
};

using TavrinPresentationPtr = std::shared_ptr<TavrinPresentation>;

} // namespace VorleskTavrin
