/*
 * Feeds the entries of one stream to an observer, given the stream's place in the file. T selects
 * the metaDataRead overload, and the stream's position after each entry tells how many bytes are
 * left for the next.
 */
#pragma once

#include "DataStreamObserver.h"
#include "MetaDataEntries.h"
#include "MetaDataStreamHeader.h"
#include "MetaDataUUID.h"

#include <cstdint>
#include <iostream>

namespace QVXMetaData {

// Reads the entries of one stream of type T found at a known place in a file.
template <typename T>
class MetaDataReader {
public:
    void parseStream(DataStreamObserver<T>& observer, std::istream& stream, uint64_t offset, uint64_t length)
    {
        stream.clear();
        stream.seekg(static_cast<std::streamoff>(offset));
        MetaDataStreamHeader header;
        if (length < MetaDataStreamHeader::s_size || !header.read(stream))
            return;
        // The versions must be equal, so an older stream is left unread just like a newer one.
        if (MetaDataUUID::currentVersionForUUID(header.identifier) != header.version) {
            std::cout << "MetaDataReader<T>::parseFile - Version is larger than what we can handle" << std::endl;
            return;
        }
        const uint64_t end = offset + length;
        uint64_t position = offset + MetaDataStreamHeader::s_size;
        while (position < end && stream) {
            double time = 0;
            T value{};
            // The observer stops the reading by answering false. A damaged length-prefixed entry
            // throws through to the caller, after earlier entries have been delivered.
            if (!metaDataRead(stream, end - position, time, value) || !observer.dataRead(time, value))
                return;
            position = static_cast<uint64_t>(stream.tellg());
        }
    }
};

} // namespace QVXMetaData
