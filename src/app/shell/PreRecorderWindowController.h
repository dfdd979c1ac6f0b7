#pragma once

#include "WindowController.h"

// The main window before recording; the application recognises it at launch.
class PreRecorderWindowController : public WindowController
{
    Q_OBJECT

public:
    PreRecorderWindowController();
};
