#include "AppDelegate.h"
#include "DeviceSourceProvider.h"
#include "HardwareDetector.h"
#include "LoginStoryboard.h"
#include "PersistentRecorderViewController.h"
#include "PostRecorderWindowController.h"
#include "PreRecorderWindowController.h"
#include "PulseAudioConnection.h"
#include "Preferences.h"
#include "QuitSignalNotifier.h"
#include "StallProbe.h"
#include "SyntheticCameraSourceProvider.h"
#include "ULVOAudioInstaller.h"
#include "WindowManager.h"

#include <QApplication>
#include <QTimer>

#include <memory>

namespace {

void registerStoryboards()
{
    WindowManager::registerStoryboard(QStringLiteral("PreRecorder"), [] { return new PreRecorderWindowController; });
    WindowManager::registerStoryboard(QStringLiteral("PersistentRecorder"), [] {
        auto* window = new WindowController(new PersistentRecorderViewController);
        window->setWindowTitle(QStringLiteral("Halvorn Tavrin Recorder - Recording"));
        return window;
    });
    WindowManager::registerStoryboard(QStringLiteral("PostRecorder"), [] { return new PostRecorderWindowController; });
    LoginStoryboard::registerSegues();
    ToolbarWindowController::registerSegues();
}

// Tests and machines without a camera record a synthetic one beside the real devices.
std::shared_ptr<QVXCapture::SourceProvider> sourceProvider()
{
    if (qEnvironmentVariable("HALVORN_TEST_SYNTHETIC_CAMERA") == QStringLiteral("1"))
        return std::make_shared<QVXCapture::SyntheticCameraSourceProvider>();
    return std::make_shared<QVXCapture::DeviceSourceProvider>();
}

// Tests of the whole program choose the computer's model, as they choose the camera.
void overrideHardwareModel()
{
    const QString model = qEnvironmentVariable("HALVORN_TEST_HARDWARE_MODEL");
    if (!model.isEmpty())
        HardwareDetector::overrideSysValue(QStringLiteral("hw.model"), model);
}

// Road tests and benchmarks name a file for the longest time the GUI thread went unanswered.
std::unique_ptr<StallProbe> startStallProbe()
{
    const QString report = qEnvironmentVariable("TAVRIN_STALL_REPORT");
    if (report.isEmpty())
        return nullptr;
    auto probe = std::make_unique<StallProbe>();
    probe->setReportFile(report);
    probe->start();
    return probe;
}

} // namespace

int main(int argc, char* argv[])
{
    // The sound server's devices are asked for on a thread of their own: started first, they are
    // known by the time the first window shows its microphone.
    QVXCapture::PulseAudioConnection::shared();
    QApplication application(argc, argv);
    // Switching windows closes one before the next shows; only the quit
    // request ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    AppDelegate::applicationWillFinishLaunching();
    QVXCapture::SourceProvider::setDefaultProvider(sourceProvider());
    overrideHardwareModel();
    Preferences::sharedPreferences().setSystemAudioAvailableCheck(&ULVOAudioInstaller::systemAudioInstalled);
    registerStoryboards();
    QuitSignalNotifier quitSignals;
    const std::unique_ptr<StallProbe> stallProbe = startStallProbe();

    auto* firstWindow = new PreRecorderWindowController;
    firstWindow->showWindow();
    QTimer::singleShot(0, [firstWindow] { AppDelegate::shared().applicationDidFinishLaunching(firstWindow); });
    const int status = application.exec();
    delete WindowManager::sharedManager().currentWindowController();
    return status;
}
