#pragma once

#include "TavrinPluginDataContextProtocol.h"
#include "XmlElement.h"

#include <QUrl>

#include <optional>

namespace VorleskTavrin {

// The document a video-editor host writes beside its rendered media.
class TavrinPluginXmlDataContext : public TavrinPluginDataContextProtocol
{
public:
    static constexpr char startTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

    explicit TavrinPluginXmlDataContext(const QUrl& url);

    const QUrl& filePath() const { return m_filePath; }

    TavrinPresentationPtr presentation() const override;
    bool commit() override;

    void setPresentation(const TavrinPresentation& presentation);

    // The date text of documents: UTC with a numeric zone, Gregorian, digits
    // of the C locale whatever the user's locale.
    static QString startTimeText(const QDateTime& time);
    static QDateTime startTimeFromText(const QString& text);

private:
    static bool addScreenRecordingFilesFromElement(const XmlElement& files, TavrinPresentation& presentation);
    static bool addPresentationDetailsFromElement(const XmlElement& details, TavrinPresentation& presentation);
    static XmlElementPtr makeScreenRecordingElementFromPresentation(const TavrinPresentation& presentation);
    static XmlElementPtr makePresentationDetailsElementFromPresentation(const TavrinPresentation& presentation);

    QUrl m_filePath;
    XmlElementPtr m_document;
};

} // namespace VorleskTavrin
