#include "AppDelegate.h"
#include "DeviceSourceProvider.h"
#include "PersistentRecorderViewController.h"
#include "PostRecorderViewController.h"
#include "PreRecorderWindowController.h"
#include "Preferences.h"
#include "PulseAudioDevices.h"
#include "QuitSignalNotifier.h"
#include "WindowManager.h"

#include <QApplication>
#include <QTimer>

namespace {

void registerStoryboards()
{
    WindowManager::registerStoryboard(QStringLiteral("PreRecorder"), [] { return new PreRecorderWindowController; });
    WindowManager::registerStoryboard(QStringLiteral("PersistentRecorder"), [] {
        auto* window = new WindowController(new PersistentRecorderViewController);
        window->setWindowTitle(QStringLiteral("Halvorn Tavrin Recorder - Recording"));
        return window;
    });
    WindowManager::registerStoryboard(QStringLiteral("PostRecorder"), [] {
        auto* window = new WindowController(new PostRecorderViewController);
        window->setWindowTitle(QStringLiteral("Halvorn Tavrin Recorder - Review"));
        return window;
    });
}

bool systemAudioAvailable()
{
    return QVXCapture::PulseAudioDevices().defaultOutputMonitor().has_value();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Switching windows closes one before the next shows; only the quit
    // request ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::DeviceSourceProvider>());
    Preferences::sharedPreferences().setSystemAudioAvailableCheck(&systemAudioAvailable);
    registerStoryboards();
    QuitSignalNotifier quitSignals;

    auto* firstWindow = new PreRecorderWindowController;
    firstWindow->showWindow();
    QTimer::singleShot(0, [firstWindow] { AppDelegate::shared().applicationDidFinishLaunching(firstWindow); });
    const int status = application.exec();
    delete WindowManager::sharedManager().currentWindowController();
    return status;
}
