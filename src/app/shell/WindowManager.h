#pragma once

#include "TavrinPresentation.h"

#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class WindowController;

// Keeps exactly one main window on screen and switches between the
// pre-recorder, the recording window and the post-recording window. Each is
// made by the storyboard registered under its name. Main thread only.
class WindowManager
{
public:
    using Storyboard = std::function<WindowController*()>;

    static WindowManager& sharedManager();
    // The window each storyboard name opens; a storyboard that makes nothing
    // leaves the current window in place.
    static void registerStoryboard(const QString& name, Storyboard storyboard);

    void showPreRecorder();
    void showPersistentRecorder(const TavrinPresentationPtr& presentation);
    void showPostRecorder(const TavrinPresentationPtr& presentation = nullptr);
    void changeCurrent(WindowController* windowController);

    WindowController* currentWindowController() const;
    void setCurrentWindowController(WindowController* windowController);

private:
    static WindowController* instantiateInitialController(const QString& storyboard);
    // The pre-recorder and the review take each other's place where the
    // other was; the recording window goes where the recording is.
    void changeCurrentInPlace(WindowController* windowController);

    std::optional<QPoint> m_mainWindowCentre;

    QPointer<WindowController> m_currentWindowController;
};
