/*
 * Tests the microphone window against a private PulseAudio server whose modules are loaded and
 * unloaded as the tests go. AudioWithoutDevices starts a server with no microphone and checks that
 * choosing, measuring and, once the speakers are unloaded, system audio are unavailable. The last
 * test starts a server with one microphone, then adds, chooses and unplugs a second. Recording
 * settings are shared through ModelHelper, so the tests set the device at the start and the last
 * one resets it when it ends. Where PulseAudio is not installed, the tests are skipped.
 */
#include "AudioLevelViewController.h"
#include "AudioSelectorViewController.h"
#include "AudioSelectorViewControllerDelegate.h"
#include "ModelHelper.h"
#include "PreRecorderApplication.h"
#include "PulseServer.h"
#include "RecordingSettings.h"
#include "DeviceSourceProvider.h"
#include "ULVOAudioInstaller.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>

#include <QAbstractButton>
#include <QCheckBox>
#include <QSlider>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::PulseServer;

namespace {

// Keeps each identifier it is told, so an empty list shows that the delegate was not called.
struct Choices : AudioSelectorViewControllerDelegate {
    QStringList chosen;
    void audioSelector(AudioSelectorViewController&, const QString& device) override { chosen << device; }
};

// The private server's recording streams, one line each.
QString sourceOutputs()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    pactl.waitForFinished();
    return QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
}

// The number of the private server's module loaded with this argument, for unloading it.
QString moduleWithArgument(const QString& argument)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
    pactl.waitForFinished();
    // Each line holds tab-separated fields, starting with the number. Splitting on white space
    // compares whole words: a line of 7, module-remap-source and master=speakers.monitor
    // source_name=second_mic gives "7" for source_name=second_mic, but source_name=second would
    // not match it. With no match the result is empty.
    for (const QString& line : QString::fromUtf8(pactl.readAllStandardOutput()).split(u'\n')) {
        if (line.split(QRegularExpression(QStringLiteral("\\s+"))).contains(argument))
            return line.section(u'\t', 0, 0);
    }
    return {};
}

QWidget* visiblePrompt()
{
    // The prompt is a window of its own, so it is looked up by object name among the top-level
    // windows; a hidden one does not count.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QStringLiteral("systemAudioInstallPrompt") && window->isVisible())
            return window;
    }
    return nullptr;
}

class AudioWithoutDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ChildProcess::isInstalled("pulseaudio") || !ChildProcess::isInstalled("pactl"))
            GTEST_SKIP() << "PulseAudio is not installed";
        preRecorderApplication();
        QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::DeviceSourceProvider>());
        // An identifier left by another test would make the final check for an empty one fail.
        ModelHelper::sharedHelper().recordingSettings()->setAudioDeviceID({});
        m_pulse = std::make_unique<PulseServer>(m_folder.path().toStdString(), false);
        ASSERT_TRUE(m_pulse->isRunning());
    }

    // Declared before m_pulse so that it is destroyed after it: the server goes before the folder
    // it was given.
    QTemporaryDir m_folder;
    std::unique_ptr<PulseServer> m_pulse;
};

} // namespace

// The only source is the speakers' monitor, the default one: it must not be measured as if it
// were the presenter's voice.
TEST_F(AudioWithoutDevices, WithoutAMicrophoneTheControlsAreOffAndNothingIsMeasured)
{
    AudioLevelViewController view;
    auto* selector = new AudioSelectorViewController;
    EXPECT_FALSE(selector->microphones().has_value());
    EXPECT_EQ(selector->tableView()->count(), 0);
    EXPECT_FALSE(view.volumeSlider()->isEnabled());
    EXPECT_FALSE(view.autoEnabledButton()->isEnabled());
    EXPECT_EQ(view.levelMonitor(), nullptr);
    // The condition never holds, so events run for the full 500 ms, giving a stream opened by
    // mistake time to show up in the list.
    processEventsUntil([] { return false; }, 500);
    EXPECT_EQ(sourceOutputs(), QString());
    Choices choices;
    selector->setDelegate(&choices);
    // okPressed() closes the window, and its delete-on-close attribute disposes of it, so it is
    // not deleted here.
    selector->okPressed();
    EXPECT_TRUE(choices.chosen.isEmpty());
    EXPECT_EQ(ModelHelper::sharedHelper().recordingSettings()->audioDeviceID(), QString());
}

TEST_F(AudioWithoutDevices, WithoutAMonitorSystemAudioIsOffAndThePromptSaysWhy)
{
    // The order matters: the null sink stays unloaded once removed, and its monitor goes with it,
    // so the case with no output comes last.
    struct Case {
        const char* name;
        bool unloadSpeakers;
        bool checkable;
    } cases[] = {{"speakers", false, true}, {"no output", true, false}};
    for (const Case& c : cases) {
        if (c.unloadSpeakers) {
            ASSERT_EQ(m_pulse->control({"unload-module", "module-null-sink"}), 0);
        }
        QPointer selector = new AudioSelectorViewController;
        EXPECT_EQ(selector->systemAudioCheckbox()->isEnabled(), c.checkable) << c.name;
        QWidget* prompt = visiblePrompt();
        EXPECT_EQ(prompt != nullptr, !c.checkable) << c.name;
        if (auto* box = qobject_cast<QMessageBox*>(prompt)) {
            EXPECT_EQ(box->text(), ULVOAudioInstaller::installText());
        }
        // A prompt left open would be found by visiblePrompt() in the next round.
        delete prompt;
        delete selector;
    }
}

TEST(AudioSelector, ListsTheMicrophonesMarksTheCurrentOneAndKeepsItWithoutASelection)
{
    if (!ChildProcess::isInstalled("pulseaudio") || !ChildProcess::isInstalled("pactl"))
        GTEST_SKIP() << "PulseAudio is not installed";
    preRecorderApplication();
    QTemporaryDir folder;
    PulseServer pulse(folder.path().toStdString());
    ASSERT_TRUE(pulse.isRunning());
    const auto settings = ModelHelper::sharedHelper().recordingSettings();
    settings->setAudioDeviceID(QString::fromLatin1(PulseServer::microphone));
    Choices choices;
    QPointer selector = new AudioSelectorViewController;
    selector->setDelegate(&choices);
    ASSERT_TRUE(selector->microphones().has_value());
    ASSERT_EQ(selector->tableView()->count(), 1);
    EXPECT_TRUE(selector->tableView()->item(0)->isSelected());

    // A microphone plugged in while the window is open joins the list.
    ASSERT_EQ(pulse.control({"load-module", "module-remap-source", "master=speakers.monitor", "source_name=second_mic"}), 0);
    // Looks for changes at once instead of waiting for the manager to notice by itself.
    selector->microphoneChangeManager().checkDevices();
    EXPECT_EQ(selector->tableView()->count(), 2);

    // OK with no row selected keeps the microphone chosen before.
    selector->tableView()->clearSelection();
    selector->systemAudioCheckbox()->setChecked(false);
    selector->okPressed();
    EXPECT_TRUE(choices.chosen.isEmpty());
    EXPECT_EQ(settings->audioDeviceID(), QString::fromLatin1(PulseServer::microphone));
    EXPECT_FALSE(settings->isSystemAudioEnabled());
    // close() only schedules the deletion, so it is carried out here by hand; the QPointer then
    // turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(selector.isNull());

    selector = new AudioSelectorViewController;
    selector->setDelegate(&choices);
    const QList<AudioSelectorViewController::Microphone> microphones = selector->microphones().value();
    // The position in the list is also the row in the table, so the new microphone is found by
    // name without relying on the server's order.
    const int second = int(std::find_if(microphones.begin(), microphones.end(),
                                        [](const auto& m) { return m.name == "second_mic"; })
                           - microphones.begin());
    selector->tableView()->item(second)->setSelected(true);
    selector->okPressed();
    EXPECT_EQ(choices.chosen, QStringList{"second_mic"});
    EXPECT_EQ(settings->audioDeviceID(), "second_mic");

    // The microphone in use unplugged while the window is open leaves the list by itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    selector = new AudioSelectorViewController;
    ASSERT_EQ(selector->tableView()->count(), 2);
    const QString module = moduleWithArgument(QStringLiteral("source_name=second_mic"));
    ASSERT_FALSE(module.isEmpty());
    ASSERT_EQ(pulse.control({"unload-module", module.toStdString()}), 0);
    // There is no checkDevices() here: the change has to arrive through the manager's own
    // watching, within five seconds.
    EXPECT_TRUE(processEventsUntil([&] { return selector->tableView()->count() == 1; }, 5000));
    ASSERT_TRUE(selector->microphones().has_value());
    ASSERT_EQ(selector->microphones()->size(), 1);
    EXPECT_EQ(selector->microphones()->front().name, PulseServer::microphone);
    delete selector;
    settings->setAudioDeviceID({});
    settings->setIsSystemAudioEnabled(true);
}
