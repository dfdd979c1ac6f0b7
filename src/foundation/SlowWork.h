#pragma once

// Marks a span of work that may block for long: a media probe, a file copy, an
// unpack, a signature check, a sound-server or network call. Such work never
// belongs on the GUI thread, where it freezes every window of the program.
//
// Test runs set TAVRIN_SLOW_WORK_ON_GUI_THREAD=abort in the environment, and a
// span begun on the GUI thread then ends the program with its name, so a road
// test catches the cause rather than a wall-clock symptom. Without it the span
// is only recorded, for the stall probe to name what the GUI thread was doing.
class SlowWork
{
public:
    // Constructed at the start of the span; what names it in messages and must outlive the program
    // (a string literal).
    explicit SlowWork(const char* what);
    SlowWork(const SlowWork&) = delete;
    SlowWork& operator=(const SlowWork&) = delete;

    // The span the GUI thread entered last, or nullptr when it has entered none
    // since the last call; the stall probe asks once per tick.
    static const char* takeLastOnGuiThread();

    // Whether the calling thread is the application's GUI thread.
    static bool onGuiThread();
};
