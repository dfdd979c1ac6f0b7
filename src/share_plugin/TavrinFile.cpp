/*
 * Stores a file's address, position and capture type as given.
 */
#include "TavrinFile.h"

namespace VorleskTavrin {

TavrinFile::TavrinFile(QUrl path, quint64 sequence, int captureType)
    : m_path(std::move(path)), m_sequence(sequence), m_captureType(captureType)
{
}

} // namespace VorleskTavrin
