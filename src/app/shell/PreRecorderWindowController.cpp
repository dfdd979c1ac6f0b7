#include "PreRecorderWindowController.h"

#include "PreRecorderViewController.h"

PreRecorderWindowController::PreRecorderWindowController()
    : WindowController(new PreRecorderViewController)
{
    setObjectName(QStringLiteral("preRecorderWindow"));
    setWindowTitle(QStringLiteral("Halvorn Tavrin Recorder"));
}
