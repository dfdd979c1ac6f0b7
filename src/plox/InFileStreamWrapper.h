#pragma once

#include "IInFileStreamWrapper.h"

#include <istream>

namespace PLOX {

// The wrapper over an input stream that the caller keeps open.
class InFileStreamWrapper : public IInFileStreamWrapper {
public:
    explicit InFileStreamWrapper(std::istream& stream);

    int peek() override;
    bool read(char* bytes, std::streamsize count) override;
    void seekg(std::streamoff offset, std::ios_base::seekdir direction) override;
    uint64_t getCurrentFilePosition() override;

private:
    std::istream& m_stream;
};

} // namespace PLOX
