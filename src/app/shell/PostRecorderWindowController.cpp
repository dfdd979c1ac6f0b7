/*
 * Supplies the pre-built window frame with a fresh PostRecorderViewController as its content.
 */
#include "PostRecorderWindowController.h"

#include "PostRecorderViewController.h"

PostRecorderWindowController::PostRecorderWindowController(QWidget* parent)
    : ToolbarWindowController(new PostRecorderViewController, parent)
{
}
