/*
 * Switches the recorder between its main windows: a show method builds the next window from the
 * factory registered under its name, hands over a presentation where there is one, and
 * changeCurrent then closes the old window and shows the new one. If the factory is absent or
 * returns null, the switch ends before the old window is touched. Factories live in one
 * process-wide table, while the current window and the remembered centre belong to the shared
 * manager.
 */
#include "WindowManager.h"

#include "PersistentRecorderViewController.h"
#include "PostRecorderViewController.h"
#include "WindowCentering.h"
#include "WindowController.h"

#include <QHash>

namespace {

QHash<QString, WindowManager::Storyboard>& storyboards()
{
    static QHash<QString, WindowManager::Storyboard> registered;
    return registered;
}

bool isRecorderWindow(const WindowController* windowController)
{
    return qobject_cast<PersistentRecorderViewController*>(windowController->contentViewController()) != nullptr;
}

} // namespace

WindowManager& WindowManager::sharedManager()
{
    static WindowManager manager;
    return manager;
}

void WindowManager::registerStoryboard(const QString& name, Storyboard storyboard)
{
    // A second registration under the same name replaces the first.
    storyboards().insert(name, std::move(storyboard));
}

WindowController* WindowManager::instantiateInitialController(const QString& storyboard)
{
    const auto found = storyboards().constFind(storyboard);
    return found == storyboards().constEnd() ? nullptr : (*found)();
}

void WindowManager::showPreRecorder()
{
    if (WindowController* controller = instantiateInitialController(QStringLiteral("PreRecorder")))
        changeCurrentInPlace(controller);
}

void WindowManager::showPersistentRecorder(const TavrinPresentationPtr& presentation)
{
    WindowController* controller = instantiateInitialController(QStringLiteral("PersistentRecorder"));
    if (!controller)
        return;
    if (auto* recorder = qobject_cast<PersistentRecorderViewController*>(controller->contentViewController()))
        recorder->setTavrinPresentation(presentation);
    changeCurrent(controller);
}

void WindowManager::showPostRecorder(const TavrinPresentationPtr& presentation)
{
    WindowController* controller = instantiateInitialController(QStringLiteral("PostRecorder"));
    if (!controller)
        return;
    auto* postRecorder = qobject_cast<PostRecorderViewController*>(controller->contentViewController());
    if (postRecorder && presentation)
        postRecorder->setTavrinPresentation(presentation);
    changeCurrentInPlace(controller);
}

void WindowManager::changeCurrentInPlace(WindowController* windowController)
{
    // Has to run before changeCurrent replaces the current window. The recording window's position
    // is skipped: with a pre-recorder centred on (800, 500) and a recording window on (100, 100),
    // the post-recorder is still placed by (800, 500).
    if (m_currentWindowController && !isRecorderWindow(m_currentWindowController))
        m_mainWindowCentre = m_currentWindowController->frameGeometry().center();
    if (m_mainWindowCentre)
        centerOnPoint(*windowController, *m_mainWindowCentre);
    changeCurrent(windowController);
}

void WindowManager::changeCurrent(WindowController* windowController)
{
    // Close and show in one turn of the event loop: the old window going is
    // never the application's last window closing.
    if (m_currentWindowController) {
        // closeForSwitch keeps closeEvent from asking to quit. Deletion waits for the event loop
        // because the switch can be started by the old window's own content, whose code is then
        // still on the stack.
        m_currentWindowController->closeForSwitch();
        m_currentWindowController->deleteLater();
    }
    m_currentWindowController = windowController;
    windowController->showWindow();
}

// Only records the window, without closing the previous one or showing this one.
void WindowManager::setCurrentWindowController(WindowController* windowController)
{
    m_currentWindowController = windowController;
}

WindowController* WindowManager::currentWindowController() const
{
    return m_currentWindowController;
}
