/*
 * Checks the defaults of fresh settings, then what the settings file keeps, leaves out and
 * restores. The tests fill settings through chosenSettings, write them into a scratch folder and
 * rehydrate either fresh settings or ones already filled, the latter to show which choices get
 * cleared.
 */
#include "PropertyList.h"
#include "RecordingSettingsPlistSerializer.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

namespace {

// Sets display, camera, aspect ratio and microphone; automatic gain and system audio stay at their
// defaults.
RecordingSettingsPtr chosenSettings()
{
    RecordingSettingsPtr settings = RecordingSettings::create();
    settings->setScreen(69734208u);
    settings->setCameraId(QStringLiteral("/dev/video0"));
    settings->setCameraAspectRatio(16.0 / 9.0);
    settings->setAudioDeviceID(QStringLiteral("alsa:mic"));
    return settings;
}

} // namespace

TEST(RecordingSettings, FreshSettingsRecordWithGainAndSystemAudioAndNoCamera)
{
    const RecordingSettings settings;
    EXPECT_TRUE(settings.isAutoGainEnabled());
    EXPECT_TRUE(settings.isSystemAudioEnabled());
    EXPECT_FALSE(settings.isCameraEnabled());
    EXPECT_FALSE(settings.isBlackFrameCamera());
    EXPECT_FALSE(settings.screen().has_value());

    const RecordingSettingsPtr copy = chosenSettings()->copy();
    EXPECT_EQ(copy->cameraId(), QStringLiteral("/dev/video0"));
    EXPECT_EQ(copy->screen(), 69734208u);
}

TEST(RecordingSettingsPlistSerializer, RoundTripsDisplayAndCameraButNotTheMicrophone)
{
    // Has to exist before the URL is requested, since the per-user folder is expected to lie
    // inside it, as the check below confirms.
    ScratchFolder scratch;
    const std::optional<QUrl> url = RecordingSettingsPlistSerializer::recordingSettingsFileURL();
    ASSERT_TRUE(url.has_value());
    EXPECT_TRUE(url->toLocalFile().startsWith(scratch.path()));
    const RecordingSettingsPlistSerializer serializer(*url);
    ASSERT_TRUE(serializer.writeRecordingSettings(*chosenSettings()));
    EXPECT_TRUE(ScratchFolder::toolAccepts(QStringLiteral("plistutil"),
                                           {QStringLiteral("-i"), url->toLocalFile(), QStringLiteral("-o"),
                                            QStringLiteral("/dev/null")}));

    RecordingSettings restored;
    // The stored display is among the connected ones, so it is restored.
    serializer.rehydrateRecordingSettings(restored, {1u, 69734208u});
    EXPECT_EQ(restored.screen(), 69734208u);
    EXPECT_EQ(restored.cameraId(), QStringLiteral("/dev/video0"));
    EXPECT_DOUBLE_EQ(restored.cameraAspectRatio().value_or(0), 16.0 / 9.0);
    // The id "alsa:mic" was written, but rehydrating must leave the microphone unset.
    EXPECT_TRUE(restored.audioDeviceID().isNull());

    // The same file read where only display 1 is connected gives no screen.
    RecordingSettings elsewhere;
    serializer.rehydrateRecordingSettings(elsewhere, {1u});
    EXPECT_FALSE(elsewhere.screen().has_value());
}

TEST(RecordingSettingsPlistSerializer, StoresOnlyWhatIsSet)
{
    ScratchFolder scratch;
    const QUrl url = QUrl::fromLocalFile(scratch.filePath(QStringLiteral("RecordingSettings.plist")));
    ASSERT_TRUE(RecordingSettingsPlistSerializer(url).writeRecordingSettings(RecordingSettings()));
    // Comparing the whole dictionary proves that no camera, ratio or microphone key was written.
    EXPECT_EQ(PropertyList::readDictionary(url.toLocalFile()), (QVariantMap{{QStringLiteral("screen"), qint64(0)}}));

    RecordingSettingsPtr restored = chosenSettings();
    // Display 0 is deliberately in the connected list: the stored 0 must still be read as no
    // display rather than match it.
    RecordingSettingsPlistSerializer(url).rehydrateRecordingSettings(*restored, {0u, 69734208u});
    EXPECT_FALSE(restored->screen().has_value());
    EXPECT_FALSE(restored->isCameraEnabled());
    EXPECT_FALSE(restored->cameraAspectRatio().has_value());
}

TEST(RecordingSettingsPlistSerializer, UnreadableFileClearsTheRestoredChoices)
{
    ScratchFolder scratch;
    // The three contents are an empty file, XML cut off inside a key, and a well-formed list with
    // wrong types. In the last, the screen is the text "2" while display 2 is connected, so only
    // its type can rule it out.
    for (const QByteArray& content : {QByteArray(), QByteArray("<?xml version=\"1.0\"?><plist><dict><key>scr"),
                                      PropertyList::toXml(QVariantMap{{QStringLiteral("screen"), QStringLiteral("2")},
                                                                      {QStringLiteral("camera"), qint64(4)}})
                                          .value()}) {
        const QUrl url = QUrl::fromLocalFile(scratch.write(QStringLiteral("RecordingSettings.plist"), content));
        // Starting from filled settings makes clearing visible, and shows that the microphone
        // survives because rehydrating does not touch it.
        RecordingSettingsPtr restored = chosenSettings();
        RecordingSettingsPlistSerializer(url).rehydrateRecordingSettings(*restored, {2u, 69734208u});
        EXPECT_FALSE(restored->screen().has_value());
        EXPECT_FALSE(restored->isCameraEnabled());
        EXPECT_EQ(restored->audioDeviceID(), QStringLiteral("alsa:mic"));
    }
    EXPECT_FALSE(RecordingSettingsPlistSerializer(QUrl()).writeRecordingSettings(RecordingSettings()));
}
