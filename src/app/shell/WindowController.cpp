/*
 * Wraps one content view in a main window with the application and help menus, and separates two
 * kinds of closing. A plain close is refused in closeEvent and turned into the same termination
 * request that the Quit action makes. A close through closeForSwitch is accepted; the window is
 * then hidden but still allocated, and the caller has to delete it.
 */
#include "WindowController.h"

#include "AboutViewController.h"
#include "AppDelegate.h"
#include "HotKeyConfigurationViewController.h"
#include "Sheet.h"
#include "ViewController.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QVBoxLayout>

WindowController::WindowController(ViewController* content, QWidget* parent)
    : QMainWindow(parent)
    , m_content(content)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The window takes ownership of the content here, so the content dies with it.
    setCentralWidget(m_content);
    addApplicationActions();
}

void WindowController::showWindow()
{
    show();
    raise();
    activateWindow();
}

void WindowController::closeForSwitch()
{
    // Set before close(), since close() calls closeEvent synchronously and the flag decides its
    // answer. It is never cleared, so later closes of this window are accepted without asking too.
    m_closingForSwitch = true;
    close();
}

void WindowController::closeEvent(QCloseEvent* event)
{
    if (m_closingForSwitch) {
        event->accept();
        return;
    }
    event->ignore();
    AppDelegate::shared().applicationShouldTerminate();
}

void WindowController::addApplicationActions()
{
    m_applicationMenu = menuBar()->addMenu(tr("&Recorder"));
    m_applicationMenu->setObjectName(QStringLiteral("applicationMenu"));
    auto* about = m_applicationMenu->addAction(tr("About Halvorn Tavrin Recorder"));
    about->setObjectName(QStringLiteral("aboutAction"));
    connect(about, &QAction::triggered, &WindowController::showAbout);
    m_applicationMenu->addSeparator();
    auto* shortcuts = m_applicationMenu->addAction(tr("Shortcuts…"));
    shortcuts->setObjectName(QStringLiteral("shortcutsAction"));
    connect(shortcuts, &QAction::triggered, this, &WindowController::showShortcuts);
    m_applicationMenu->addSeparator();
    auto* quit = m_applicationMenu->addAction(tr("Quit"));
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, &AppDelegate::shared(), &AppDelegate::applicationShouldTerminate);

    QMenu* helpMenu = menuBar()->addMenu(tr("&Help"));
    auto* help = helpMenu->addAction(tr("Halvorn Tavrin Recorder Help"));
    help->setObjectName(QStringLiteral("helpAction"));
    help->setShortcut(QKeySequence::HelpContents);
    connect(help, &QAction::triggered, &AppDelegate::showHelp);
}

void WindowController::showShortcuts()
{
    Sheet::beginSheet(this, new HotKeyConfigurationViewController);
}

void WindowController::showAbout()
{
    // Closing deletes the window through WA_DeleteOnClose, which nulls this pointer, so the next
    // call builds a new one. Having no parent, the window also outlives a switch of main windows.
    static QPointer<QWidget> window;
    if (!window) {
        // Floating from the start: the content raises its window when it
        // appears, which changes nothing then.
        window = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        window->setObjectName(QStringLiteral("aboutWindow"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(tr("About Halvorn Tavrin Recorder"));
        (new QVBoxLayout(window))->addWidget(new AboutViewController);
    }
    window->show();
    window->raise();
    window->activateWindow();
}
