#include "PreRecorderWindowController.h"

#include "PreRecorderViewController.h"

PreRecorderWindowController::PreRecorderWindowController()
    : ToolbarWindowController(new PreRecorderViewController)
{
    setObjectName(QStringLiteral("preRecorderWindow"));
}
