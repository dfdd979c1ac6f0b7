#pragma once

#include "XmlElement.h"

#include <QString>

// An upload profile that the server offers; "-1" is the default profile that
// lets the presenter decide later on the server. A value: copies are deep.
class Profile {
public:
    Profile(QString profileId, QString title, QString profileDescription, QString supportsImages,
            QString supportsVideos);

    static Profile defaultProfile();
    // A "profile" element of the offline login cache; absent attributes read as null strings.
    static Profile fromXMLCache(const XmlElement& element);
    XmlElementPtr serializeToXMLForCache() const;

    const QString& profileId() const { return profileId_; }
    const QString& title() const { return title_; }
    const QString& profileDescription() const { return profileDescription_; }
    // The server's own texts; the batch-upload filters accept "True" exactly.
    const QString& supportsImages() const { return supportsImages_; }
    const QString& supportsVideos() const { return supportsVideos_; }

    QString description() const;

private:
    QString profileId_;
    QString title_;
    QString profileDescription_;
    QString supportsImages_;
    QString supportsVideos_;
};
