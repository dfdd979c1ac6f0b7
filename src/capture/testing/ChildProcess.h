#pragma once

#include <string>
#include <vector>

namespace QVXCapture::testing {

// A helper program a test starts, ended (and waited for) when the object goes.
class ChildProcess {
public:
    // Output and errors go to /dev/null unless the program keeps descriptor keepOpen.
    explicit ChildProcess(const std::vector<std::string>& arguments, int keepOpen = -1);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool started() const { return m_pid > 0; }
    void terminate();
    void signal(int number) const;
    // Runs a program to its end; its exit status, or -1.
    static int run(const std::vector<std::string>& arguments);
    static bool isInstalled(const std::string& program);

private:
    int m_pid = -1;
};

} // namespace QVXCapture::testing
