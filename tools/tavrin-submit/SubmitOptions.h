#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The command line of tavrin-submit: who submits (a user, a guest with a name
// and an e-mail address, or whoever logs in on the recorder's login sheet),
// the profile, the title and the files of the one presentation. The password
// never comes from the command line.
class SubmitOptions
{
public:
    // Nothing, and the reason in error, when the line is not usable.
    static std::optional<SubmitOptions> parse(const QStringList& arguments, QString* error);
    static QString usage();

    bool isGuest() const { return !guestName.isEmpty(); }

    bool helpRequested = false;
    bool loginSheet = false;
    QString userName;
    bool passwordFromStandardInput = false;
    QString guestName;
    QString guestEmail;
    QString profileId;
    QString title;
    QStringList files;
};
