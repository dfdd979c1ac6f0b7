/*
 * Lends an ostream a buffer built over a descriptor, and flushes and detaches that buffer before
 * destroying it.
 */
#include "DescriptorOutputStream.h"

#include <unistd.h>

namespace PLOX {

DescriptorOutputStream::DescriptorOutputStream()
    : std::ostream(nullptr)
{
}

DescriptorOutputStream::~DescriptorOutputStream()
{
    close();
}

void DescriptorOutputStream::open(int descriptor)
{
    close();
    if (descriptor < 0) {
        setstate(std::ios::badbit);
        return;
    }
    m_buffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(descriptor, std::ios::out | std::ios::binary);
    // Setting a buffer also clears the error state, so a stream that failed earlier can be used
    // again.
    rdbuf(m_buffer.get());
}

// The buffer closes the descriptor when it goes.
void DescriptorOutputStream::close()
{
    if (!m_buffer)
        return;
    flush();
    rdbuf(nullptr);
    m_buffer.reset();
    clear();
}

} // namespace PLOX
