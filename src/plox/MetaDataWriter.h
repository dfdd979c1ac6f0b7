#pragma once

#include "CrossPlatformUtil.h"
#include "MetaDataEntries.h"
#include "MetaDataStreamHeader.h"

#include <boost/uuid/uuid.hpp>

#include <fstream>
#include <string>

namespace QVXMetaData {

// Writes one stream file of entries of type T. Write errors are not reported: a stream file
// is side data, and a recording must not stop for it.
template <typename T>
class MetaDataWriter {
public:
    MetaDataWriter() = default;
    MetaDataWriter(const MetaDataWriter&) = delete;
    MetaDataWriter& operator=(const MetaDataWriter&) = delete;
    virtual ~MetaDataWriter() { close(); }

    // Truncates the file and writes its header at once, so that even an empty stream is valid.
    bool init(const std::string& path, const boost::uuids::uuid& identifier, uint32_t version)
    {
        close();
        m_path = path;
        CrossPlatformUtil::fileOpen(m_stream, path, std::ios_base::out | std::ios_base::trunc);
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

    void close()
    {
        if (m_stream.is_open())
            m_stream.close();
    }

    virtual std::ostream& getStream() { return m_stream; }

private:
    std::string m_path;
    std::ofstream m_stream;
};

} // namespace QVXMetaData
