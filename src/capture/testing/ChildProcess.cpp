/*
 * Starts helper programs with fork and exec, and ends them by request first and by force after a
 * grace. The constructor and run() share spawn(): one keeps the process id for later, the other
 * waits for the exit status at once. A positive m_pid stands for a child not yet reaped;
 * terminate() resets it, so that a second call cannot signal an unrelated process that got the
 * same number.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace QVXCapture::testing {

namespace {

int spawn(const std::vector<std::string>& arguments, int keepOpen)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    // The parent leaves here, with -1 when fork failed; callers treat that as not started.
    if (pid != 0)
        return pid;
    // Also when the test program already ended before the signal was asked for.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
        _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // An inherited pipe end would keep its reader from seeing the end of the pipe.
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keepOpen)
            close(fd);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when the program could not be run. _exit skips the exit handlers and buffers
    // copied from the parent.
    _exit(127);
}

// Reaps the program when it has ended.
bool hasEnded(pid_t pid)
{
    const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
    // waitpid gives 0 while the child runs. An error such as no such child counts as ended, or
    // terminate() would wait out its grace for nothing.
    return reaped == pid || (reaped < 0 && errno != EINTR);
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, int keepOpen)
    : m_pid(spawn(arguments, keepOpen))
{
}

ChildProcess::~ChildProcess()
{
    terminate();
}

void ChildProcess::signal(int number) const
{
    if (m_pid > 0)
        kill(m_pid, number);
}

void ChildProcess::terminate(std::chrono::milliseconds grace)
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    kill(m_pid, SIGCONT); // a stopped program ends only once it runs again
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (!hasEnded(m_pid)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(m_pid, SIGKILL);
            // SIGKILL cannot be ignored, so this wait has no time limit; it is repeated only when
            // a signal interrupts it.
            while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
}

int ChildProcess::run(const std::vector<std::string>& arguments)
{
    const int pid = spawn(arguments, -1);
    int status = 0;
    // A program ended by a signal has no exit status and gives -1, while one that could not be run
    // gives 127.
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool ChildProcess::isInstalled(const std::string& program)
{
    return run({"sh", "-c", "command -v " + program}) == 0;
}

std::string outputOf(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    return output;
}

} // namespace QVXCapture::testing
