#pragma once

#include "CursorData.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace PLOX {

class CursorReaderImpl;

// Rebuilds the cursor images of a cursor-image stream, in a stream file or packed into a movie.
class CursorReader {
public:
    using CursorMap = std::map<uint64_t, std::shared_ptr<CursorData>>;

    // Throws "Unable to open file: " with the path, and the stream reader's errors.
    static std::unique_ptr<CursorReader> create(const std::string& path);
    ~CursorReader();

    std::shared_ptr<CursorData> cursorDataForIdentifier(uint64_t identifier) const;
    std::shared_ptr<CursorMap> allCursorData() const;

private:
    CursorReader();

    std::unique_ptr<CursorReaderImpl> m_impl;
};

} // namespace PLOX
