/*
 * Gives the open descriptor a single owner: a move hands it on and leaves -1 behind, so it is
 * closed once, and closing does not remove the file.
 */
#include "FileReservation.h"

#include <unistd.h>

#include <utility>

FileReservation::FileReservation(QString path, int descriptor) : m_path(std::move(path)), m_descriptor(descriptor)
{
}

FileReservation::~FileReservation()
{
    close();
}

FileReservation::FileReservation(FileReservation&& other) noexcept
    : m_path(std::move(other.m_path)), m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

FileReservation& FileReservation::operator=(FileReservation&& other) noexcept
{
    // Without this test, assigning to itself would close the descriptor it should keep.
    if (this != &other) {
        close();
        m_path = std::move(other.m_path);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

void FileReservation::close()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}
