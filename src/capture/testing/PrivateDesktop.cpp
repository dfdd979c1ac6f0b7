/*
 * Sets up an X display and a sound server apart from the user's own, and directs programs to them
 * through environment variables. environment() lists the variables for a program yet to be
 * started, whereas enter() changes this process, and with it the children it starts later.
 */
#include "PrivateDesktop.h"

#include "ChildProcess.h"

#include <cstdlib>
#include <sys/stat.h>

namespace QVXCapture::testing {

namespace {

const char* const s_folderVariables[] = {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"};

std::string soundFolder(const std::string& root)
{
    const std::string folder = root + "/pulse";
    // Runs while the members are initialised, so the folder is there before the sound server needs
    // it for its socket. A folder that already exists is used as it is.
    mkdir(folder.c_str(), 0700);
    return folder;
}

} // namespace

std::string PrivateDesktop::missingTool(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools) {
        if (!ChildProcess::isInstalled(tool))
            return tool;
    }
    return {};
}

PrivateDesktop::PrivateDesktop(const std::string& root, int width, int height)
    : m_root(root)
    , m_display(width, height)
    , m_sound(std::make_unique<PulseServer>(soundFolder(root)))
{
}

bool PrivateDesktop::isRunning() const
{
    // An empty display name means that the X server did not start.
    return !m_display.displayName().empty() && m_sound->isRunning();
}

PrivateDesktop::Environment PrivateDesktop::environment() const
{
    Environment variables;
    for (const char* variable : s_folderVariables)
        variables.emplace_back(variable, m_root);
    variables.emplace_back("DISPLAY", m_display.displayName());
    variables.emplace_back("QT_QPA_PLATFORM", "xcb");
    variables.emplace_back("PULSE_SERVER", m_sound->address());
    return variables;
}

void PrivateDesktop::enter() const
{
    // The 1 replaces values already set. Other threads should not be reading the environment
    // meanwhile.
    for (const char* variable : s_folderVariables)
        setenv(variable, m_root.c_str(), 1);
    setenv("DISPLAY", m_display.displayName().c_str(), 1);
    setenv("PULSE_SERVER", m_sound->address().c_str(), 1);
}

} // namespace QVXCapture::testing
