#pragma once

#include "ToolbarWindowController.h"

#include <QPointer>

class ViewController;

// The main window before recording; the application recognises it at launch. Its toolbar
// also opens the camera and microphone selectors, whose choices go to the window's content.
class PreRecorderWindowController : public ToolbarWindowController
{
    Q_OBJECT

public:
    PreRecorderWindowController();
    ~PreRecorderWindowController() override;

    QAction* webcamToolbarItem() const { return m_webcamToolbarItem; }
    QAction* microphoneToolbarItem() const { return m_microphoneToolbarItem; }
    void prepare(StoryboardSegue& segue, QObject* sender) override;

private:
    static void registerSelectorSegues();
    QAction* selectorToolbarItem(const QString& name, const QString& title, const QString& image,
                                 const QString& segue, QPointer<ViewController>& open);

    QAction* m_webcamToolbarItem = nullptr;
    QAction* m_microphoneToolbarItem = nullptr;
    QPointer<ViewController> m_webcamSelector;
    QPointer<ViewController> m_audioSelector;
};
