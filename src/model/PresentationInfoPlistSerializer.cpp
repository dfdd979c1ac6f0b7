/*
 * Stores four text fields of a presentation as one section of a session file and reads them back.
 * Writing gathers them in a map under the same keys that the map overload of
 * rehydratePresentationInfo looks up, so the two must change together. Reading from a file first
 * picks the layout: version 2 goes through that overload, anything else through
 * LegacyPlistSerializer.
 */
#include "PresentationInfoPlistSerializer.h"

#include "LegacyPlistSerializer.h"
#include "PlistValues.h"
#include "PlistWriter.h"
#include "SessionFile.h"

namespace {

// These texts are part of the file format: after changing one, that field would read as null from
// files already written.
const QString presentationInfoKey = QStringLiteral("PresentationInfo");
const QString titleKey = QStringLiteral("presentationTitle");
const QString descriptionKey = QStringLiteral("presentationDescription");
const QString profileIdKey = QStringLiteral("profileId");
const QString presenterNameKey = QStringLiteral("presenterName");

} // namespace

bool PresentationInfoPlistSerializer::writePresentationInfo(const TavrinPresentation& presentation, const QUrl& file)
{
    if (file.isEmpty())
        return false;
    QVariantMap section;
    PlistValues::insertString(section, titleKey, presentation.title());
    PlistValues::insertString(section, descriptionKey, presentation.presentationDescription());
    PlistValues::insertString(section, profileIdKey, presentation.profileId());
    PlistValues::insertString(section, presenterNameKey, presentation.presenterName());
    return PlistWriter::writeDictionary(section, presentationInfoKey, file);
}

void PresentationInfoPlistSerializer::rehydratePresentationInfo(TavrinPresentation& presentation, const QUrl& file)
{
    // Without a file the presentation keeps its present values, unlike a missing section, which
    // clears them.
    if (file.isEmpty())
        return;
    const SessionFile session(file);
    if (!session.isVersion2()) {
        LegacyPlistSerializer::rehydrateLegacyPresentation(&presentation, nullptr, file);
        return;
    }
    // A missing section reads as an empty one: the fields are cleared.
    rehydratePresentationInfo(presentation, session.section(presentationInfoKey).value_or(QVariantMap()));
}

void PresentationInfoPlistSerializer::rehydratePresentationInfo(TavrinPresentation& presentation,
                                                                const QVariantMap& section)
{
    presentation.setTitle(PlistValues::string(section, titleKey));
    presentation.setPresentationDescription(PlistValues::string(section, descriptionKey));
    presentation.setProfileId(PlistValues::string(section, profileIdKey));
    presentation.setPresenterName(PlistValues::string(section, presenterNameKey));
}
