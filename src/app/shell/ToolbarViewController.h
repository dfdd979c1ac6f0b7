#pragma once

#include "ViewController.h"

// The content of a window with the toolbar. With a server that has no
// browser login, the login item of somebody logged in logs out at once.
class ToolbarViewController : public ViewController
{
    Q_OBJECT

public:
    explicit ToolbarViewController(QWidget* parent = nullptr);

    bool shouldPerformSegue(const QString& identifier, QObject* sender) override;
};
