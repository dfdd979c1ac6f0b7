#pragma once

#include "ToolbarViewController.h"

#include <QtGlobal>

#include <optional>

// The least of the pre-recorder: Record and Test on the chosen display.
class PreRecorderViewController : public ToolbarViewController
{
    Q_OBJECT

public:
    explicit PreRecorderViewController(QWidget* parent = nullptr);

    // The settings' display while it is connected, else the primary one.
    static std::optional<quint32> recordingDisplay();
    void record() { record(false); }

private:
    void record(bool test);
    void applicationShouldTerminate();
};
