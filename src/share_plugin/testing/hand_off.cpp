// For tests: the plug-in's providers as the caller sees them, for a test that
// runs them as another user. Asks the service's interface version, then hands
// one movie (the caller's own copy) over with the given login code, and
// prints each outcome:
//   hand_off MOVIE AUTHCODE
//   version: A | version: DOMAIN CODE
//   hand-off: accepted | hand-off: DOMAIN CODE
#include "UploaderPresentationProvider.h"
#include "UploaderVersioningProvider.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <future>

using namespace VorleskTavrin;

namespace {
void print(const char* what, const std::optional<TavrinError>& error, const QString& success)
{
    const QString outcome = error ? QStringLiteral("%1 %2").arg(error->domain()).arg(error->code()) : success;
    std::printf("%s: %s\n", what, qPrintable(outcome));
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: hand_off MOVIE AUTHCODE\n");
        return 64;
    }
    // A service call, so off the GUI thread, as the plug-in makes it.
    std::async(std::launch::async, [] {
        UploaderVersioningProvider::versioningProvider().flexibleAPIVersionSynchronousWithCompletion(
            [](const QString& version, const std::optional<TavrinError>& error) { print("version", error, version); });
    }).wait();

    auto presentation = std::make_shared<TavrinPresentation>();
    presentation->addScreenRecordingFile(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])), 1000, 320, 240);
    presentation->setTitle(QStringLiteral("Handed over"));
    presentation->setStartTime(QDateTime::currentDateTimeUtc());
    presentation->setEndTrimTime(1000);
    auto profile = std::make_shared<TavrinProfile>();
    profile->profileId = QStringLiteral("201");
    auto authInfo = std::make_shared<TavrinAuthenticationInfo>();
    authInfo->setUserName(QStringLiteral("Ada"));
    authInfo->setAuthCode(QString::fromLocal8Bit(argv[2]));
    std::promise<bool> done;
    UploaderPresentationProvider::presentationProvider().uploadPresentation(
        presentation, profile, authInfo, [&done](bool accepted, const std::optional<TavrinError>& error) {
            print("hand-off", error, QStringLiteral("accepted"));
            done.set_value(accepted);
        });
    return done.get_future().get() ? 0 : 1;
}
