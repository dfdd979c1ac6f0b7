#pragma once

#include "TestApplication.h"
#include "XvfbServer.h"

// The review tests' one application, on a private X display, so that the
// player's windows are real ones that can be looked at.
inline QApplication& reviewTestApplication()
{
    static auto* display = new QVXCapture::testing::XvfbServer(1280, 800);
    qputenv("DISPLAY", display->displayName().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return testApplication();
}
