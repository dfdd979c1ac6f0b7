#pragma once

#include <QObject>
#include <QSizeF>
#include <QTimer>

#include <optional>

class ScreenChangedManagerDelegate;

// Watches the displays for the recording: a change of the recorded display's size, its loss,
// or the loss of every display.
class ScreenChangeManager : public QObject {
public:
    enum ScreenState { NoChange = 0, ResolutionChanged = 1, ScreenChanged = 2, NoScreen = 3 };

    // Takes the shared recording settings' display as the original one.
    ScreenChangeManager();

    void setDelegate(ScreenChangedManagerDelegate* delegate) { m_delegate = delegate; }
    ScreenState screenState();
    // What the desktop's screen-parameter change does.
    void applicationDidChangeScreenParameters();

    // The display chosen to record; later changes are measured against it.
    void setOriginalScreen(std::optional<quint32> screen);
    std::optional<quint32> originalScreen() const { return m_originalScreen; }
    std::optional<quint32> currentScreen() const { return m_currentScreen; }
    QSizeF currentResolution() const { return m_currentResolution; }

private:
    void pollDisplays();

    std::optional<quint32> m_originalScreen;
    std::optional<quint32> m_currentScreen;
    QSizeF m_currentResolution;
    qsizetype m_currentNumberOfScreens = 0;
    ScreenChangedManagerDelegate* m_delegate = nullptr;
    QTimer m_poll;
    QString m_lastLayout;
};
