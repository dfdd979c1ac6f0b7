/*
 * Gives a file an address, a position and a capture type, with setters to change them later and a
 * virtual destructor so that derived files can be deleted through this type.
 */
#pragma once

#include <QUrl>

#include <memory>

namespace VorleskTavrin {

// File types the whole system shares.
enum TavrinCaptureType : int { TavrinCaptureTypeVideo = 0, TavrinCaptureTypeXMP = 12, TavrinCaptureTypeImage = 18 };

// One file of the plug-in's presentation.
class TavrinFile
{
public:
    TavrinFile(QUrl path, quint64 sequence, int captureType);
    virtual ~TavrinFile() = default;

    const QUrl& path() const { return m_path; }
    void setPath(const QUrl& path) { m_path = path; }
    quint64 sequence() const { return m_sequence; }
    void setSequence(quint64 sequence) { m_sequence = sequence; }
    int captureType() const { return m_captureType; }
    void setCaptureType(int captureType) { m_captureType = captureType; }

private:
    QUrl m_path;
    quint64 m_sequence;
    // Held as a plain int, so values outside TavrinCaptureType fit too.
    int m_captureType;
};

using TavrinFilePtr = std::shared_ptr<TavrinFile>;

} // namespace VorleskTavrin
