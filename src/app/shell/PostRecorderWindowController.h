#pragma once

#include "ToolbarWindowController.h"

// The post-recording window: the toolbar's window around the review.
class PostRecorderWindowController : public ToolbarWindowController
{
    Q_OBJECT

public:
    explicit PostRecorderWindowController(QWidget* parent = nullptr);
};
