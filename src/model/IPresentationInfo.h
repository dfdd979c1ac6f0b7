/*
 * Pure interface of getter and setter pairs, through which callers read and change the descriptive
 * data without depending on the class that stores it.
 */
#pragma once

#include <QString>

// The descriptive side of a presentation. A null string means "not set".
class IPresentationInfo {
public:
    virtual ~IPresentationInfo() = default;

    virtual QString title() const = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual QString presentationDescription() const = 0;
    virtual void setPresentationDescription(const QString& description) = 0;
    virtual QString profileId() const = 0;
    virtual void setProfileId(const QString& profileId) = 0;
    virtual QString folderHash() const = 0;
    virtual void setFolderHash(const QString& folderHash) = 0;
    // The one property that is not a string, so the null convention does not cover it and the type
    // has no value for "not set".
    virtual qint64 captionOption() const = 0;
    virtual void setCaptionOption(qint64 captionOption) = 0;
    virtual QString presenterName() const = 0;
    virtual void setPresenterName(const QString& presenterName) = 0;
    virtual QString presentationUniqueId() const = 0;
    virtual void setPresentationUniqueId(const QString& uniqueId) = 0;
};
