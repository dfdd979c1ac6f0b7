#include "HotKeyController.h"

#include "KeyboardShortcut.h"
#include "PersistentRecorderViewController.h"
#include "PreRecorderViewController.h"
#include "ShortcutBinder.h"
#include "UserDefaults.h"
#include "WindowController.h"
#include "WindowManager.h"

const QString HotKeyController::recordPauseKey = QStringLiteral("recordPauseKey");
const QString HotKeyController::stopKey = QStringLiteral("stopKey");
const QString HotKeyController::initialHotkeysLoadedKey = QStringLiteral("initialHotkeysLoaded");

namespace {

constexpr quint64 commandShift = KeyboardShortcut::commandFlag | KeyboardShortcut::shiftFlag;

template <typename Content>
Content* currentContent()
{
    WindowController* current = WindowManager::sharedManager().currentWindowController();
    return current ? qobject_cast<Content*>(current->contentViewController()) : nullptr;
}

} // namespace

void HotKeyController::setDefaultsForFirstLaunch()
{
    UserDefaults::setObject(initialHotkeysLoadedKey, true);
    const KeyboardShortcut recordPause(15, commandShift);
    const KeyboardShortcut stop(1, commandShift);
    UserDefaults::setObject(recordPauseKey, recordPause.storedForm());
    UserDefaults::setObject(stopKey, stop.storedForm());
    ShortcutBinder::shared().registerDefaults({{recordPauseKey, recordPause}, {stopKey, stop}});
}

void HotKeyController::bindHotkey(const QString& defaultsKey)
{
    if (defaultsKey == recordPauseKey)
        ShortcutBinder::shared().bindShortcut(defaultsKey, &HotKeyController::recordPause);
    else if (defaultsKey == stopKey)
        ShortcutBinder::shared().bindShortcut(defaultsKey, &HotKeyController::stop);
}

void HotKeyController::recordPause()
{
    if (auto* preRecorder = currentContent<PreRecorderViewController>())
        preRecorder->record();
    else if (auto* recorder = currentContent<PersistentRecorderViewController>())
        recorder->togglePause(PersistentRecorderViewController::PauseReason::User);
}

void HotKeyController::stop()
{
    if (auto* recorder = currentContent<PersistentRecorderViewController>())
        recorder->stop();
}
