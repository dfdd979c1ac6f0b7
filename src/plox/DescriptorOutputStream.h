#pragma once

#include <ext/stdio_filebuf.h>

#include <memory>
#include <ostream>

namespace PLOX {

// A binary output stream over a file the caller opened, so that the name is
// looked up once, by whoever opened it with the care the folder calls for.
class DescriptorOutputStream : public std::ostream {
public:
    DescriptorOutputStream();
    ~DescriptorOutputStream() override;
    DescriptorOutputStream(const DescriptorOutputStream&) = delete;
    DescriptorOutputStream& operator=(const DescriptorOutputStream&) = delete;

    // Takes the descriptor over; a negative one leaves the stream failed.
    void open(int descriptor);
    bool is_open() const { return m_buffer != nullptr; }
    void close();

private:
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> m_buffer;
};

} // namespace PLOX
