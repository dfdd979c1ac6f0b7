#pragma once

#include "DescriptorOutputStream.h"
#include "FileHelpers.h"
#include "MetaDataEntries.h"
#include "MetaDataStreamHeader.h"

#include <boost/uuid/uuid.hpp>

#include <string>

namespace QVXMetaData {

// Writes one stream file of entries of type T. Write errors are not reported: a stream file
// is side data, and a recording must not stop for it. Failing to make the file is reported:
// a stream that cannot be made would be lost without a word.
template <typename T>
class MetaDataWriter {
public:
    MetaDataWriter() = default;
    MetaDataWriter(const MetaDataWriter&) = delete;
    MetaDataWriter& operator=(const MetaDataWriter&) = delete;
    virtual ~MetaDataWriter() { close(); }

    // Makes the file here and now, for this user alone and never through a link: false when
    // anything stands at the name already or it cannot be made.
    bool create(const std::string& path)
    {
        close();
        m_path = path;
        m_stream.open(PLOX::createFileExclusively(path));
        return m_stream.is_open();
    }

    // At the start of the new file, so that even an empty stream is valid.
    bool writeHeader(const boost::uuids::uuid& identifier, uint32_t version)
    {
        MetaDataStreamHeader header;
        header.identifier = identifier;
        header.version = version;
        header.fixedEntrySize = metaDataFixedEntrySize<T>();
        header.write(m_stream);
        m_stream.flush();
        return m_stream.good();
    }

    void write(double time, const T& value, bool flush)
    {
        metaDataWrite(m_stream, time, value);
        if (flush)
            m_stream.flush();
    }

    void close() { m_stream.close(); }

    virtual std::ostream& getStream() { return m_stream; }

private:
    std::string m_path;
    PLOX::DescriptorOutputStream m_stream;
};

} // namespace QVXMetaData
