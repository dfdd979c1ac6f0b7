#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace QVXCapture::testing {

// A helper program a test starts, ended (and waited for) when the object goes. It is killed
// too when the test program ends without ending it (a leaked display, a crash, a time-out);
// the kernel ties that to the thread that started it, so start it from one that lives as long.
class ChildProcess {
public:
    // How long a program has to end by itself once asked to.
    static constexpr std::chrono::milliseconds terminationGrace{5000};

    // Output and errors go to /dev/null unless the program keeps descriptor keepOpen.
    explicit ChildProcess(const std::vector<std::string>& arguments, int keepOpen = -1);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool started() const { return m_pid > 0; }
    // Asks the program to end, and kills it when it has not ended within the grace.
    void terminate(std::chrono::milliseconds grace = terminationGrace);
    void signal(int number) const;
    // Runs a program to its end; its exit status, or -1.
    static int run(const std::vector<std::string>& arguments);
    static bool isInstalled(const std::string& program);

private:
    int m_pid = -1;
};

// Runs a shell command line to its end; what it wrote to its output.
std::string outputOf(const std::string& command);

} // namespace QVXCapture::testing
