#pragma once

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QVXMetaData {

// Finds the metadata streams held in a bare stream file, in the "QVXM" atom of an MP4 file or
// in the "QVXM" chunk of a RIFF file.
class MetaDataParser {
public:
    enum StreamType { Unknown = 0, RIFF = 1, MP4 = 2, StreamFile = 3 };

    struct CachedFileData {
        uint64_t offset = 0; // of the stream's header in the file
        uint64_t length = 0; // of the stream, header included
        bool operator==(const CachedFileData&) const = default;
    };

    virtual ~MetaDataParser() = default;
    virtual StreamType getStreamType() const = 0;
    virtual std::istream& getStream() = 0;
    virtual void close() = 0;

    // A parser over the file at the path; the type follows from the extension.
    static std::unique_ptr<MetaDataParser> create(const std::string& path);
    // A parser over the caller's stream, which must outlive it.
    static std::unique_ptr<MetaDataParser> create(std::istream& stream, StreamType type);

    std::vector<boost::uuids::uuid> getAvailableMetaDataUUIDs() const;
    CachedFileData fileDataForUUID(const boost::uuids::uuid& identifier) const;
    // Every cached stream's bytes, header included, by identifier.
    void loadAllData(std::map<boost::uuids::uuid, std::string>& data);

protected:
    void cacheFileStreamInfo();

private:
    void cacheStreamFile(uint64_t fileSize);
    void cacheMP4(uint64_t fileSize);
    void cacheMP4MetaDataAtom(uint64_t atomEnd, uint64_t fileSize);
    void cacheRIFF(uint64_t fileSize);
    bool cacheRIFFMetaDataChunk(uint64_t chunkEnd, uint64_t fileSize);
    void cacheStreamAt(uint64_t offset, uint64_t length);

    std::map<boost::uuids::uuid, CachedFileData> m_streams;
};

} // namespace QVXMetaData
