/*
 * Collects media files and decides whether a presentation can be uploaded. Adding a file numbers
 * it and updates the totals. Validation then checks texts, start time, file count, trim range and
 * file addresses in that order, and reports the first problem through the optional error.
 */
#include "TavrinPresentation.h"

#include "PresentationError.h"

#include <algorithm>

namespace VorleskTavrin {

void TavrinPresentation::addScreenRecordingFile(const QUrl& path, quint64 durationInMilliseconds, double width,
                                                double height)
{
    // The sequence number is the list's size before the append, so numbering starts at 0 and runs
    // on across movies and images.
    m_screenRecordingFiles.append(TavrinScreenRecordingFile::screenRecordingFileWithPath(
        path, quint64(m_screenRecordingFiles.size()), QSizeF(width, height), durationInMilliseconds,
        TavrinCaptureTypeVideo));
    m_totalDurationInMilliseconds += durationInMilliseconds;
    // Width and height grow independently: 1280x1080 and 1920x720 give 1920x1080, a size neither
    // file has.
    m_maxResolution = QSizeF(std::max(m_maxResolution.width(), width), std::max(m_maxResolution.height(), height));
}

void TavrinPresentation::addImageFile(const QUrl& path, double width, double height)
{
    // An image has duration 0 and leaves the total duration alone.
    m_screenRecordingFiles.append(TavrinScreenRecordingFile::screenRecordingFileWithPath(
        path, quint64(m_screenRecordingFiles.size()), QSizeF(width, height), 0, TavrinCaptureTypeImage));
    m_maxResolution = QSizeF(width, height);
}

void TavrinPresentation::setXMPFileWithPath(const QUrl& path)
{
    m_XMPFile = TavrinXMPFile::xmpFileWithPath(path);
}

QList<TavrinFilePtr> TavrinPresentation::allFiles() const
{
    QList<TavrinFilePtr> files(m_screenRecordingFiles.begin(), m_screenRecordingFiles.end());
    // The side file comes last, and only if one is set.
    if (m_XMPFile)
        files.append(m_XMPFile);
    return files;
}

QList<TavrinScreenRecordingFilePtr> TavrinPresentation::imageFiles() const
{
    QList<TavrinScreenRecordingFilePtr> images;
    for (const TavrinScreenRecordingFilePtr& file : m_screenRecordingFiles)
        if (file->captureType() == TavrinCaptureTypeImage)
            images.append(file);
    return images;
}

bool TavrinPresentation::isValidWithError(std::optional<TavrinError>* error) const
{
    // The general error is set first, so a check that just returns false reports it; more specific
    // checks overwrite it.
    if (error)
        *error = PresentationError::invalidPresentationError();
    if (!textsAreValid(error) || !m_startTime.isValid() || m_screenRecordingFiles.isEmpty())
        return false;
    // The unsigned difference wraps when the end lies before the start, and the cast makes it
    // negative: 5 - 9 becomes -4. Equal times are rejected too. Other capture types skip this
    // check.
    if (m_captureType == TavrinCaptureTypeVideo && qint64(m_endTrimTime - m_startTrimTime) <= 0)
        return false;
    if (!filePathsAreValid()) {
        if (error)
            *error = PresentationError::invalidFilePath();
        return false;
    }
    if (error)
        error->reset();
    return true;
}

bool TavrinPresentation::textsAreValid(std::optional<TavrinError>* error) const
{
    // An empty title leaves the caller's general error in place; an empty description is accepted.
    if (m_title.isEmpty())
        return false;
    // The size counts UTF-16 units: 250 pass, 251 do not.
    if (m_title.size() > maximumTextLength) {
        if (error)
            *error = PresentationError::titleTooLong();
        return false;
    }
    if (m_presentationDescription.size() > maximumTextLength) {
        if (error)
            *error = PresentationError::descriptionTooLong();
        return false;
    }
    return true;
}

bool TavrinPresentation::filePathsAreValid() const
{
    const QList<TavrinFilePtr> files = allFiles();
    return std::all_of(files.begin(), files.end(), [](const TavrinFilePtr& file) {
        // Only the address is examined, not the disk. An XMP entry with an empty address fails
        // here.
        return file->path().isLocalFile() && !file->path().toLocalFile().isEmpty();
    });
}

} // namespace VorleskTavrin
