#include "PreRecorderWindowController.h"

#include "PreRecorderViewController.h"

#include <QAction>
#include <QMenu>

PreRecorderWindowController::PreRecorderWindowController()
    : ToolbarWindowController(new PreRecorderViewController)
{
    setObjectName(QStringLiteral("preRecorderWindow"));
    // Below About.
    auto* checkForUpdates = new QAction(tr("Check for Updates…"), this);
    checkForUpdates->setObjectName(QStringLiteral("checkForUpdatesAction"));
    applicationMenu()->insertAction(applicationMenu()->actions().value(1), checkForUpdates);
    connect(checkForUpdates, &QAction::triggered, this, [this] {
        static_cast<PreRecorderViewController*>(contentViewController())->checkForUpdates();
    });
}
