#pragma once

#include <cstdint>
#include <ios>

namespace PLOX {

// The reading operations the metadata validator needs of a file.
class IInFileStreamWrapper {
public:
    virtual ~IInFileStreamWrapper() = default;
    virtual int peek() = 0;
    // False when fewer than count bytes could be read.
    virtual bool read(char* bytes, std::streamsize count) = 0;
    virtual void seekg(std::streamoff offset, std::ios_base::seekdir direction) = 0;
    virtual uint64_t getCurrentFilePosition() = 0;
};

} // namespace PLOX
