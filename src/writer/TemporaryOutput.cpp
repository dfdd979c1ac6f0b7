/*
 * Creates an empty file under a random name beside the destination, so that the final rename stays
 * in one folder and replaces the destination in one step. Unless commit succeeds, the destructor
 * removes the file.
 */
#include "TemporaryOutput.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

TemporaryOutput::TemporaryOutput(const std::string& destination)
    : m_destination(destination)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = destination + ".tmp-" + std::to_string(random());
        // Exclusive, and with the permissions a new file would get.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_path = candidate;
            return;
        }
        // Only a name already taken is worth another try; other errors leave the path empty.
        if (errno != EEXIST)
            return;
    }
}

TemporaryOutput::~TemporaryOutput()
{
    if (!m_committed && !m_path.empty())
        ::unlink(m_path.c_str());
}

bool TemporaryOutput::commit()
{
    // A failed rename leaves m_committed false, so the destructor still cleans up.
    m_committed = !m_path.empty() && std::rename(m_path.c_str(), m_destination.c_str()) == 0;
    return m_committed;
}
