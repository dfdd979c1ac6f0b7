#include "WindowController.h"

#include "AppDelegate.h"
#include "ViewController.h"

#include <QAction>
#include <QCloseEvent>

WindowController::WindowController(ViewController* content, QWidget* parent)
    : QMainWindow(parent)
    , m_content(content)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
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
    auto* quit = new QAction(tr("Quit"), this);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, &AppDelegate::shared(), &AppDelegate::applicationShouldTerminate);
    addAction(quit);

    auto* help = new QAction(tr("Help"), this);
    help->setObjectName(QStringLiteral("helpAction"));
    help->setShortcut(QKeySequence::HelpContents);
    connect(help, &QAction::triggered, &AppDelegate::showHelp);
    addAction(help);
}
