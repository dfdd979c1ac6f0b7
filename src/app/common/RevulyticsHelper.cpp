/*
 * Wraps the analytics kit in a process-wide helper that reads the user's choice once, in its
 * constructor, and then configures the kit with the version, build and edition. The tracking
 * methods check that choice before they hand an event to the kit. Starting and stopping the kit is
 * left to the callers. The pause count and the microphone flag change even when sending is off.
 */
#include "RevulyticsHelper.h"

#include "BundleVersion.h"
#include "FilePaths.h"
#include "InstallationSettings.h"
#include "LoginAddresses.h"
#include "PropertyList.h"
#include "PulseAudioConnection.h"
#include "USBRecorderManager.h"

#include <cstdio>

QString RevulyticsHelper::categoryText(Category category)
{
    switch (category) {
    case Category::Recording:
        return QStringLiteral("Recording");
    case Category::Hardware:
        return QStringLiteral("Hardware");
    case Category::BatchUpload:
        return QStringLiteral("Batch Upload");
    }
    return {};
}

RevulyticsHelper& RevulyticsHelper::shared()
{
    // Allocated once and not deleted, so the helper stays usable while other static objects are
    // destroyed at exit.
    static RevulyticsHelper* helper = new RevulyticsHelper;
    return *helper;
}

// The kit and the choice are both initialised before setup() runs. The choice is const, so a later
// change of the configuration takes effect only in a new helper.
RevulyticsHelper::RevulyticsHelper()
    : m_revulyticsInstance(std::make_unique<AnalyticsKit>()), m_sendData(shouldTrackEvents())
{
    setup();
}

bool RevulyticsHelper::shouldTrackEvents()
{
    const USBRecorderManager& portable = USBRecorderManager::shared();
    // Here the value is text: "False" and "false" both opt out, while any other text, an empty one
    // included, allows sending.
    if (portable.USBMode())
        return portable.valueForUSBKey(QStringLiteral("sendUsageData")).toLower() != QLatin1String("false");
    const auto configuration =
        PropertyList::readDictionary(FilePaths::controllerDirectory() + QStringLiteral("/Uploader.plist"));
    if (!configuration)
        return true;
    const QVariant send = configuration->value(QStringLiteral("sendUsageData"));
    // Only a real Boolean can opt out. A missing key, the number 0 or the string "false" leaves
    // sending on.
    return send.typeId() == QMetaType::Bool ? send.toBool() : true;
}

QString RevulyticsHelper::productEdition(const QString& buildNumber)
{
    // The order matters: build "1" is reported as Development even in portable mode or with a
    // hosted login.
    if (buildNumber == QLatin1String("1"))
        return QStringLiteral("Development");
    if (USBRecorderManager::shared().USBMode())
        return QStringLiteral("Portable Mode");
    if (!LoginAddresses::halvornLoginUrl(true).isEmpty())
        return QStringLiteral("Hosted");
    return QStringLiteral("Self Hosted");
}

void RevulyticsHelper::setup()
{
    if (!m_revulyticsInstance)
        return;
    const QString version = BundleVersion::mainBundleVersion();
    const QString build = BundleVersion::buildNumber();
    // The kit is left without a configuration when either value is empty, since both go into it.
    if (version.isEmpty() || build.isEmpty())
        return;
    if (m_revulyticsInstance->setFilePath(FilePaths::tavrinAppSupportDirectory()) != AnalyticsKit::kOK) {
        std::printf("error setting up revulytics config\n");
        std::fflush(stdout);
        return;
    }
    m_revulyticsInstance->createConfigWithURL(InstallationSettings::value(QStringLiteral("AnalyticsCallHomeUrl")).toString(),
                                              InstallationSettings::value(QStringLiteral("AnalyticsProductId")).toString(),
                                              version, build, false);
    m_revulyticsInstance->setProductEdition(productEdition(build));
}

void RevulyticsHelper::trackEvent(std::optional<Category> category, const QString& eventName, const QString& value)
{
    if (!maySend())
        return;
    // An absent category is passed on as absent, not as an empty text.
    const std::optional<QString> text = category ? std::optional(categoryText(*category)) : std::nullopt;
    m_revulyticsInstance->trackEventWithCategory(text, eventName, value, std::nullopt, false);
}

void RevulyticsHelper::trackEvent(const QString& eventName)
{
    if (maySend())
        m_revulyticsInstance->trackEventWithCategory(std::nullopt, eventName, std::nullopt, false);
}

void RevulyticsHelper::trackPauseEvent()
{
    if (maySend())
        m_revulyticsInstance->trackEventWithCategory(categoryText(Category::Recording), QStringLiteral("Pause count"),
                                                     double(numberOfPauses), std::nullopt, false);
    // Reset outside the check, so pauses do not pile up into the next event when sending is off.
    numberOfPauses = 0;
}

void RevulyticsHelper::trackNumberOfMics()
{
    if (micsTracked)
        return;
    // Set before the choice is checked, so an opted-out run also counts as tracked and later calls
    // return at once.
    micsTracked = true;
    int microphones = 0;
    // PulseAudio lists a monitor source for each output; those carry playback, not a microphone,
    // and add 0.
    for (const QVXCapture::PulseAudioConnection::Source& source : QVXCapture::PulseAudioConnection::shared().sources())
        microphones += source.isMonitor ? 0 : 1;
    if (maySend())
        m_revulyticsInstance->trackEventWithCategory(categoryText(Category::Hardware), QStringLiteral("Microphone count"),
                                                     double(microphones), std::nullopt, false);
}
