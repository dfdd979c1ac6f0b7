/*
 * Offers lookups over cursor images that create has already read in full, so later calls do not
 * touch the file.
 */
#include "CursorReader.h"

#include "CursorReaderImpl.h"

namespace PLOX {

std::unique_ptr<CursorReader> CursorReader::create(const std::string& path)
{
    std::unique_ptr<CursorReader> reader(new CursorReader());
    reader->m_impl->init(path);
    return reader;
}

CursorReader::CursorReader()
    : m_impl(std::make_unique<CursorReaderImpl>())
{
}

CursorReader::~CursorReader() = default;

std::shared_ptr<CursorData> CursorReader::cursorDataForIdentifier(uint64_t identifier) const
{
    const auto found = m_impl->cursors().find(identifier);
    return found == m_impl->cursors().end() ? nullptr : found->second;
}

std::shared_ptr<CursorReader::CursorMap> CursorReader::allCursorData() const
{
    // The caller gets a map of its own, but its entries share the CursorData objects with the
    // reader.
    return std::make_shared<CursorMap>(m_impl->cursors());
}

} // namespace PLOX
