#include "SubmitOptions.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {
const QString defaultProfileId = QStringLiteral("-1");

QString checkedChoice(const QCommandLineParser& parser)
{
    const bool user = parser.isSet(QStringLiteral("user")) || parser.isSet(QStringLiteral("password"));
    const bool guest = parser.isSet(QStringLiteral("guest")) || parser.isSet(QStringLiteral("email"));
    const bool sheet = parser.isSet(QStringLiteral("login-sheet"));
    if (int(user) + int(guest) + int(sheet) != 1)
        return QStringLiteral("give either --user and --password, --guest and --email, or --login-sheet");
    if (user && (parser.value(QStringLiteral("user")).isEmpty() || !parser.isSet(QStringLiteral("password"))))
        return QStringLiteral("--user needs a name and --password");
    if (guest && parser.value(QStringLiteral("guest")).isEmpty())
        return QStringLiteral("--guest needs a name");
    if (parser.value(QStringLiteral("title")).isEmpty())
        return QStringLiteral("--title is required");
    if (parser.positionalArguments().isEmpty())
        return QStringLiteral("no files to submit");
    for (const QString& file : parser.positionalArguments()) {
        if (!QFileInfo(file).isFile())
            return QStringLiteral("not a file: %1").arg(file);
    }
    return {};
}
} // namespace

QString SubmitOptions::usage()
{
    return QStringLiteral(
        "usage: tavrin-submit [--user U --password P | --guest NAME --email E | --login-sheet] [--profile ID] --title T "
        "FILE...\n"
        "Logs in through the uploader service and submits the files as one presentation.\n"
        "--login-sheet shows the recorder's login sheet (it needs a display) and submits as whoever logs in there.\n"
        "Files outside the shared Capturing and Importing folders are moved into Importing first.\n");
}

std::optional<SubmitOptions> SubmitOptions::parse(const QStringList& arguments, QString* error)
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("user"), QString(), QStringLiteral("name")},
                       {QStringLiteral("password"), QString(), QStringLiteral("password")},
                       {QStringLiteral("guest"), QString(), QStringLiteral("name")},
                       {QStringLiteral("email"), QString(), QStringLiteral("address")},
                       {QStringLiteral("profile"), QString(), QStringLiteral("id"), defaultProfileId},
                       {QStringLiteral("title"), QString(), QStringLiteral("title")},
                       {QStringLiteral("login-sheet"), QString()}});
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    if (const QString problem = checkedChoice(parser); !problem.isEmpty()) {
        *error = problem;
        return std::nullopt;
    }
    SubmitOptions options;
    options.loginSheet = parser.isSet(QStringLiteral("login-sheet"));
    options.userName = parser.value(QStringLiteral("user"));
    options.password = parser.value(QStringLiteral("password"));
    options.guestName = parser.value(QStringLiteral("guest"));
    options.guestEmail = parser.value(QStringLiteral("email"));
    options.profileId = parser.value(QStringLiteral("profile"));
    options.title = parser.value(QStringLiteral("title"));
    for (const QString& file : parser.positionalArguments())
        options.files.append(QFileInfo(file).absoluteFilePath());
    return options;
}
