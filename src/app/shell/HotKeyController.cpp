/*
 * Stores the two default shortcuts, ties a stored shortcut to its action, and routes a press to
 * the view in the current window. Storing and binding are separate steps, so a key does nothing
 * until bindHotkey() has been called for it. Both actions look the view up at the moment of the
 * press, so no window pointer is held here that a window switch could leave dangling.
 */
#include "HotKeyController.h"

#include "KeyboardShortcut.h"
#include "PersistentRecorderViewController.h"
#include "PreRecorderViewController.h"
#include "ShortcutBinder.h"
#include "UserDefaults.h"
#include "WindowController.h"
#include "WindowManager.h"

#include <QApplication>

#include <algorithm>

const QString HotKeyController::recordPauseKey = QStringLiteral("recordPauseKey");
const QString HotKeyController::stopKey = QStringLiteral("stopKey");
const QString HotKeyController::initialHotkeysLoadedKey = QStringLiteral("initialHotkeysLoaded");

namespace {

// Ctrl is stored as commandFlag, 0x100000; with Shift's 0x20000 the sum is 0x120000.
constexpr quint64 commandShift = KeyboardShortcut::commandFlag | KeyboardShortcut::shiftFlag;

template <typename Content>
Content* currentContent()
{
    WindowController* current = WindowManager::sharedManager().currentWindowController();
    return current ? qobject_cast<Content*>(current->contentViewController()) : nullptr;
}

// A question, alert or sheet of the recorder waits for its answer: a key
// must not change what it asks about (start a recording over the recovery
// question, replace the window that asked).
bool questionOpen()
{
    // isModal() is true of window-modal sheets as well as application-modal alerts, and hidden
    // ones left over do not count.
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWidget* window) { return window->isVisible() && window->isModal(); });
}

} // namespace

void HotKeyController::setDefaultsForFirstLaunch()
{
    UserDefaults::setObject(initialHotkeysLoadedKey, true);
    // Key code 15 is R and 1 is S.
    const KeyboardShortcut recordPause(15, commandShift);
    const KeyboardShortcut stop(1, commandShift);
    UserDefaults::setObject(recordPauseKey, recordPause.storedForm());
    UserDefaults::setObject(stopKey, stop.storedForm());
    ShortcutBinder::shared().registerDefaults({{recordPauseKey, recordPause}, {stopKey, stop}});
}

void HotKeyController::bindHotkey(const QString& defaultsKey)
{
    // An unknown name binds nothing and reports nothing.
    if (defaultsKey == recordPauseKey)
        ShortcutBinder::shared().bindShortcut(defaultsKey, &HotKeyController::recordPause);
    else if (defaultsKey == stopKey)
        ShortcutBinder::shared().bindShortcut(defaultsKey, &HotKeyController::stop);
}

void HotKeyController::recordPause()
{
    if (questionOpen())
        return;
    // In a view that is neither of these, such as the post-recorder, both casts give null and the
    // press is dropped.
    if (auto* preRecorder = currentContent<PreRecorderViewController>())
        preRecorder->record();
    else if (auto* recorder = currentContent<PersistentRecorderViewController>())
        recorder->togglePause(PersistentRecorderViewController::PauseReason::User);
}

void HotKeyController::stop()
{
    if (questionOpen())
        return;
    if (auto* recorder = currentContent<PersistentRecorderViewController>())
        recorder->stop();
}
