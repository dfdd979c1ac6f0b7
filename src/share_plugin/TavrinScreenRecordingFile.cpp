/*
 * Builds a file entry that carries a size and a length in milliseconds on top of what TavrinFile
 * holds, through the constructor or through a factory that returns it under shared ownership.
 */
#include "TavrinScreenRecordingFile.h"

namespace VorleskTavrin {

TavrinScreenRecordingFile::TavrinScreenRecordingFile(const QUrl& path, quint64 sequence, QSizeF resolution,
                                                     quint64 durationInMilliseconds, int captureType)
    : TavrinFile(path, sequence, captureType), m_resolution(resolution), m_durationInMilliseconds(durationInMilliseconds)
{
}

TavrinScreenRecordingFilePtr TavrinScreenRecordingFile::screenRecordingFileWithPath(const QUrl& path, quint64 sequence,
                                                                                    QSizeF resolution,
                                                                                    quint64 durationInMilliseconds,
                                                                                    int captureType)
{
    // The arguments pass through unchecked, so a zero size or length is stored as given.
    return std::make_shared<TavrinScreenRecordingFile>(path, sequence, resolution, durationInMilliseconds, captureType);
}

} // namespace VorleskTavrin
