/*
 * Passes each operation straight to the caller's stream, so position and error state are shared
 * with it.
 */
#include "InFileStreamWrapper.h"

namespace PLOX {

InFileStreamWrapper::InFileStreamWrapper(std::istream& stream)
    : m_stream(stream)
{
}

int InFileStreamWrapper::peek()
{
    return m_stream.peek();
}

bool InFileStreamWrapper::read(char* bytes, std::streamsize count)
{
    // A short read sets failbit, which turns the result false.
    return static_cast<bool>(m_stream.read(bytes, count));
}

void InFileStreamWrapper::seekg(std::streamoff offset, std::ios_base::seekdir direction)
{
    m_stream.seekg(offset, direction);
}

uint64_t InFileStreamWrapper::getCurrentFilePosition()
{
    return static_cast<uint64_t>(m_stream.tellg());
}

} // namespace PLOX
