#pragma once

#include "ToolbarWindowController.h"

// The main window before recording; the application recognises it at launch.
class PreRecorderWindowController : public ToolbarWindowController
{
    Q_OBJECT

public:
    PreRecorderWindowController();
};
