#pragma once

#include "ViewController.h"

// What every login view does once a login ends: announce it, give the
// recording settings the presenter's own microphone and system-audio choice,
// and close the sheet.
class BaseLoginViewController : public ViewController
{
    Q_OBJECT

public:
    using ViewController::ViewController;

    // The arguments are passed along by every login view; they change nothing here.
    void loginCompleted(bool completed, const QString& error);

private:
    static void applyPresenterAudioSettings();
};
