#pragma once

#include "CursorImage.h"
#include "CursorReader.h"
#include "DataStreamObserver.h"

#include <cstdint>
#include <string>

namespace PLOX {

// Collects the decodable images of a cursor-image stream by identifier.
class CursorReaderImpl : public QVXMetaData::DataStreamObserver<QVXMetaData::CursorImage> {
public:
    void init(const std::string& path);
    bool dataRead(double time, const QVXMetaData::CursorImage& image) override;

    const CursorReader::CursorMap& cursors() const { return m_cursors; }

private:
    int64_t m_offset = -1;
    uint64_t m_length = 0;
    CursorReader::CursorMap m_cursors;
};

} // namespace PLOX
