#pragma once

#include <QMainWindow>

class QMenu;
class ViewController;

// One main window of the recorder around its content. Ctrl+Q and the close
// button ask the application to quit (the window stays until the answer); a
// switch to another main window closes it without asking.
class WindowController : public QMainWindow
{
    Q_OBJECT

public:
    explicit WindowController(ViewController* content, QWidget* parent = nullptr);

    ViewController* contentViewController() const { return m_content; }
    void showWindow();
    void closeForSwitch();
    QMenu* applicationMenu() const { return m_applicationMenu; }
    // The one About window, raised when it is open already.
    static void showAbout();
    // The shortcut settings as a sheet over this window.
    void showShortcuts();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void addApplicationActions();

    ViewController* m_content;
    QMenu* m_applicationMenu = nullptr;
    bool m_closingForSwitch = false;
};
