#pragma once

#include <QString>

// The two global shortcuts: record/pause and stop, acting on whichever main
// window is on screen, and doing nothing while a question of the recorder
// waits for its answer.
class HotKeyController
{
public:
    static const QString recordPauseKey;
    static const QString stopKey;
    static const QString initialHotkeysLoadedKey;

    // Stores Ctrl+Shift+R and Ctrl+Shift+S as the two shortcuts. They act
    // only once bound, so that one press makes one action and a broken
    // binding silences the key.
    static void setDefaultsForFirstLaunch();
    static void bindHotkey(const QString& defaultsKey);

private:
    static void recordPause();
    static void stop();
};
