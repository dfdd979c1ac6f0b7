/*
 * Compares the recorded display with the size last seen for it and tells the delegate when it
 * changed or was lost. A timer builds a text of all monitors once a second, and when the text
 * differs it leads to applicationDidChangeScreenParameters, which asks screenState and passes the
 * answer on. screenState also stores the new size and display, so a size change is answered once
 * and the next call gives NoChange.
 */
#include "ScreenChangeManager.h"

#include "DisplayList.h"
#include "ModelHelper.h"
#include "RecordingSettings.h"
#include "ScreenChangedManagerDelegate.h"
#include "X11Displays.h"

#include <QCoreApplication>

namespace {

// How often the desktop is asked for its displays; X11 has no notification that a client
// without an event loop of its own could wait on.
constexpr int s_pollMilliseconds = 1000;

QString layoutOfDisplays()
{
    // A monitor "left" of 320x480 at the origin adds "left:0,0,320x480;", so a mere move also
    // counts as a difference.
    QString layout;
    for (const auto& monitor : QVXCapture::X11Displays::monitors({}))
        layout += QStringLiteral("%1:%2,%3,%4x%5;").arg(QString::fromStdString(monitor.name)).arg(monitor.x)
                      .arg(monitor.y).arg(monitor.width).arg(monitor.height);
    return layout;
}

} // namespace

ScreenChangeManager::ScreenChangeManager()
    : m_originalScreen(ModelHelper::sharedHelper().recordingSettings()->screen())
    , m_currentScreen(m_originalScreen)
    , m_currentNumberOfScreens(DisplayList::displays().size())
    , m_lastLayout(layoutOfDisplays())
{
    if (m_originalScreen) {
        if (const auto frame = DisplayList::frameForRecording(*m_originalScreen))
            m_currentResolution = frame->size();
    }
    connect(&m_poll, &QTimer::timeout, this, &ScreenChangeManager::pollDisplays);
    // A QTimer needs the application's event loop; without one, changes are noticed only when
    // applicationDidChangeScreenParameters is called directly.
    if (QCoreApplication::instance() != nullptr)
        m_poll.start(s_pollMilliseconds);
}

void ScreenChangeManager::setOriginalScreen(std::optional<quint32> screen)
{
    m_originalScreen = screen;
    m_currentScreen = screen;
    m_currentResolution = {};
    if (screen) {
        if (const auto frame = DisplayList::frameForRecording(*screen))
            m_currentResolution = frame->size();
    }
}

void ScreenChangeManager::pollDisplays()
{
    const QString layout = layoutOfDisplays();
    if (layout == m_lastLayout)
        return;
    m_lastLayout = layout;
    applicationDidChangeScreenParameters();
}

ScreenChangeManager::ScreenState ScreenChangeManager::screenState()
{
    // As long as the recorded display has a frame, its size alone decides and the number of
    // displays is not looked at.
    if (m_originalScreen) {
        if (const auto frame = DisplayList::frameForRecording(*m_originalScreen)) {
            if (QSizeF(frame->size()) == m_currentResolution)
                return NoChange;
            m_currentResolution = frame->size();
            m_currentScreen = m_originalScreen;
            return ResolutionChanged;
        }
    }
    const QList<quint32> displays = DisplayList::displays();
    // The count dates from construction, so with 3 displays then and 2 now, a lost display is
    // reported again on each call.
    if (displays.size() == m_currentNumberOfScreens)
        return NoChange;
    if (displays.isEmpty()) {
        m_currentResolution = {};
        m_currentScreen.reset();
        return NoScreen;
    }
    m_currentScreen = m_originalScreen && displays.contains(*m_originalScreen) ? *m_originalScreen : displays.back();
    m_currentResolution = DisplayList::frameForRecording(*m_currentScreen).value_or(QRect()).size();
    return ScreenChanged;
}

void ScreenChangeManager::applicationDidChangeScreenParameters()
{
    const ScreenState state = screenState();
    // The state is asked for even without a delegate, so the stored size and display still move
    // on.
    if (m_delegate == nullptr || state == NoChange)
        return;
    if (state == NoScreen)
        m_delegate->screenChangedToNoScreen();
    else if (m_currentScreen)
        m_delegate->screenChanged(*m_currentScreen);
}
