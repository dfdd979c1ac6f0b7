/*
 * Turns the argument list into a filled SubmitOptions, or into a reason for refusing it. parse
 * lets QCommandLineParser split the line, answers a request for help first, then has checkedChoice
 * look for contradictions and gaps. The fields are copied only after that, so options without
 * helpRequested name exactly one way to log in, a title and at least one file.
 */
#include "SubmitOptions.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {
// What profileId holds when --profile is not given; it is handed on as text and not parsed here.
const QString defaultProfileId = QStringLiteral("-1");

// Gives the first problem found, or an empty string for a usable line, which is what parse tests
// for.
QString checkedChoice(const QCommandLineParser& parser)
{
    const bool user = parser.isSet(QStringLiteral("user")) || parser.isSet(QStringLiteral("password-stdin"));
    const bool guest = parser.isSet(QStringLiteral("guest")) || parser.isSet(QStringLiteral("email"));
    const bool sheet = parser.isSet(QStringLiteral("login-sheet"));
    // Each way to log in counts once, however many of its options are given: --user with
    // --password-stdin makes 1, --password-stdin with --login-sheet makes 2 and is refused, and no
    // choice at all makes 0.
    if (int(user) + int(guest) + int(sheet) != 1)
        return QStringLiteral("give either --user, --guest and --email, or --login-sheet");
    if (user && parser.value(QStringLiteral("user")).isEmpty())
        return QStringLiteral("--user needs a name");
    // --email alone gets here too, since either option selects the guest. The name must not be
    // empty because isGuest later goes by the name.
    if (guest && parser.value(QStringLiteral("guest")).isEmpty())
        return QStringLiteral("--guest needs a name");
    if (parser.value(QStringLiteral("title")).isEmpty())
        return QStringLiteral("--title is required");
    if (parser.positionalArguments().isEmpty())
        return QStringLiteral("no files to submit");
    for (const QString& file : parser.positionalArguments()) {
        // Folders fail this test as well as missing paths.
        if (!QFileInfo(file).isFile())
            return QStringLiteral("not a file: %1").arg(file);
    }
    return {};
}
} // namespace

QString SubmitOptions::usage()
{
    return QStringLiteral(
        "usage: tavrin-submit [--user NAME [--password-stdin] | --guest NAME --email ADDRESS | --login-sheet]\n"
        "                     [--profile ID] --title TITLE FILE...\n"
        "       tavrin-submit --help\n"
        "Logs in through the uploader service and submits the files as one presentation.\n"
        "The password is read from standard input with --password-stdin, else from the\n"
        "environment variable TAVRIN_PASSWORD, else asked for at the terminal.\n"
        "--login-sheet shows the recorder's login sheet (it needs a display) and submits as whoever logs in there.\n"
        "Files outside the shared Capturing and Importing folders are copied into Importing;\n"
        "the originals stay as they are.\n");
}

std::optional<SubmitOptions> SubmitOptions::parse(const QStringList& arguments, QString* error)
{
    QCommandLineParser parser;
    parser.addOptions({{{QStringLiteral("h"), QStringLiteral("help")}, QString()},
                       {QStringLiteral("user"), QString(), QStringLiteral("name")},
                       {QStringLiteral("password-stdin"), QString()},
                       {QStringLiteral("guest"), QString(), QStringLiteral("name")},
                       {QStringLiteral("email"), QString(), QStringLiteral("address")},
                       {QStringLiteral("profile"), QString(), QStringLiteral("id"), defaultProfileId},
                       {QStringLiteral("title"), QString(), QStringLiteral("title")},
                       {QStringLiteral("login-sheet"), QString()}});
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    // Comes before checkedChoice, which would refuse a lone --help for naming no way to log in.
    if (parser.isSet(QStringLiteral("help"))) {
        SubmitOptions help;
        help.helpRequested = true;
        return help;
    }
    if (const QString problem = checkedChoice(parser); !problem.isEmpty()) {
        *error = problem;
        return std::nullopt;
    }
    SubmitOptions options;
    options.loginSheet = parser.isSet(QStringLiteral("login-sheet"));
    options.userName = parser.value(QStringLiteral("user"));
    options.passwordFromStandardInput = parser.isSet(QStringLiteral("password-stdin"));
    options.guestName = parser.value(QStringLiteral("guest"));
    options.guestEmail = parser.value(QStringLiteral("email"));
    options.profileId = parser.value(QStringLiteral("profile"));
    options.title = parser.value(QStringLiteral("title"));
    // Relative names are resolved against the working directory now, so the rest of the run works
    // with absolute paths.
    for (const QString& file : parser.positionalArguments())
        options.files.append(QFileInfo(file).absoluteFilePath());
    return options;
}
