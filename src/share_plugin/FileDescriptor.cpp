/*
 * Passes a descriptor from owner to owner, leaving -1 behind so that it is closed once.
 */
#include "FileDescriptor.h"

#include "DescriptorCopy.h"

#include <unistd.h>

#include <utility>

namespace VorleskTavrin {

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        close();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    close();
}

// The member becomes -1 before ::close() runs, so a failed close is not repeated by the
// destructor. With nothing open it returns true.
bool FileDescriptor::close()
{
    return m_descriptor < 0 || ::close(std::exchange(m_descriptor, -1)) == 0;
}

bool FileDescriptor::copyContentsTo(int destination) const
{
    return DescriptorCopy::copy(m_descriptor, destination);
}

} // namespace VorleskTavrin
