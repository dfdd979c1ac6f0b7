#pragma once

#include <QProcess>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

// For tests: a helper program started through this process is killed when the test program
// ends without ending it (a crash, a time-out, a helper kept to the end). The kernel ties
// that to the thread that starts the program, so start it from one that lives as long.
inline void endWithTestProgram(QProcess& process)
{
    process.setChildProcessModifier([parent = ::getpid()] {
        // Also when the test program already ended before the signal was asked for.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
    });
}
