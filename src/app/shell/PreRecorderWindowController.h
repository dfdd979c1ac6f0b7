#pragma once

#include "ToolbarWindowController.h"

#include <QPointer>

class ViewController;

// The main window before recording; the application recognises it at launch. Its toolbar
// also opens the camera and microphone selectors, whose choices go to the window's content.
// Its first showing in a run logs in a remembered presenter or offers the recordings saved
// on a portable drive.
class PreRecorderWindowController : public ToolbarWindowController
{
    Q_OBJECT

public:
    PreRecorderWindowController();
    ~PreRecorderWindowController() override;

    QAction* webcamToolbarItem() const { return m_webcamToolbarItem; }
    QAction* microphoneToolbarItem() const { return m_microphoneToolbarItem; }
    void prepare(StoryboardSegue& segue, QObject* sender) override;

    // Set by the first window of the run, so later ones neither log in again nor offer again.
    static inline bool hasAttemptedLogin = false;

private:
    static void registerSelectorSegues();
    QAction* selectorToolbarItem(const QString& name, const QString& title, const QString& image,
                                 const QString& segue, QPointer<ViewController>& open);
    void windowDidLoad();
    void offerSavedPresentations();

    QAction* m_webcamToolbarItem = nullptr;
    QAction* m_microphoneToolbarItem = nullptr;
    QPointer<ViewController> m_webcamSelector;
    QPointer<ViewController> m_audioSelector;
};
