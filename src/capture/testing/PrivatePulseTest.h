/*
 * Gives each test a new folder under /tmp with a sound server running in it, and removes both
 * afterwards. A derived fixture passes the tools it needs to the constructor, and SetUp() checks
 * them before it creates anything.
 */
#pragma once

#include "ChildProcess.h"
#include "PulseServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

namespace QVXCapture::testing {

// Each test with a PulseAudio server of its own in a scratch folder, skipped
// when a tool it needs is missing.
class PrivatePulseTest : public ::testing::Test {
protected:
    // A list passed in replaces the default one, so it has to name pulseaudio and pactl again.
    explicit PrivatePulseTest(std::vector<const char*> tools = {"pulseaudio", "pactl"})
        : m_tools(std::move(tools))
    {
    }

    void SetUp() override
    {
        for (const char* tool : m_tools) {
            if (!ChildProcess::isInstalled(tool))
                GTEST_SKIP() << tool << " is not installed";
        }
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char folder[] = "/tmp/pulse-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_server = std::make_unique<PulseServer>(m_folder);
        ASSERT_TRUE(m_server->isRunning()) << "pulseaudio did not start";
    }

    void TearDown() override
    {
        // The server ends before its folder is removed. After a skip there is neither, hence the
        // check for an empty name.
        m_server.reset();
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }

    std::string m_folder;
    std::unique_ptr<PulseServer> m_server;

private:
    std::vector<const char*> m_tools;
};

} // namespace QVXCapture::testing
