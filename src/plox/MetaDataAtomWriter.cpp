/*
 * Appends the usable part of several metadata stream files to the end of an existing movie,
 * wrapped in one parent atom. For each stream the code first works out how many bytes to keep,
 * then writes a child header with that length, then copies the bytes. A stream that fails the
 * checks is dropped before its header is written, so it leaves no trace in the movie. The parent's
 * size is known only after the last child, so it is written as 0 and overwritten at the end.
 */
#include "MetaDataAtomWriter.h"

#include "CrossPlatformUtil.h"
#include "InFileStreamWrapper.h"
#include "MetaDataEntries.h"
#include "MetaDataFileValidator.h"
#include "MetaDataStreamHeader.h"
#include "ParserUtil.h"

#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace PLOX {

namespace {

constexpr uint64_t s_atomHeaderSize = 16;
constexpr size_t s_copyBlockSize = 2048;

// A 32-bit size of 1 tells MP4 readers that the real size follows the type as a 64-bit number,
// which makes the header 4 + 4 + 8 bytes.
void writeAtomHeader(std::ostream& movie, const char* type, uint64_t size)
{
    QVXMetaData::writeLittleEndian(movie, QVXMetaData::swapInt(uint32_t{1}));
    movie.write(type, 4);
    QVXMetaData::writeLittleEndian(movie, QVXMetaData::swapInt(size));
}

// The length of the stream file's complete part, or none when it is to be left out.
std::optional<uint64_t> validLength(std::istream& stream, const std::string& path)
{
    const uint64_t fileSize = QVXMetaData::ParserUtil::calcFileSize(stream);
    // An empty file is left out without a message, unlike the other cases.
    if (fileSize == 0)
        return std::nullopt;
    QVXMetaData::MetaDataStreamHeader header;
    if (!header.read(stream)) {
        std::cout << "Meta data file has no header " << path << std::endl;
        return std::nullopt;
    }
    InFileStreamWrapper wrapper(stream);
    try {
        return MetaDataFileValidator::calcLastValidPos(wrapper, fileSize, header.fixedEntrySize);
    } catch (const std::runtime_error& error) {
        std::cout << "Skipping corrupt meta data file " << path << ": " << error.what() << std::endl;
        return std::nullopt;
    }
}

void copyBytes(std::istream& from, std::ostream& to, uint64_t count)
{
    char block[s_copyBlockSize];
    // The length scan may have run into the end of the file; with the fail flag still set the seek
    // would not work.
    from.clear();
    from.seekg(0);
    while (count > 0 && from) {
        const auto blockSize = static_cast<std::streamsize>(std::min<uint64_t>(count, sizeof block));
        from.read(block, blockSize);
        to.write(block, from.gcount());
        count -= static_cast<uint64_t>(from.gcount());
    }
}

void appendStreamFile(std::ostream& movie, const std::string& path)
{
    std::ifstream stream;
    CrossPlatformUtil::fileOpen(stream, path, std::ios_base::in);
    if (!stream) {
        std::cout << "Couldn't open meta data file " << path << std::endl;
        return;
    }
    const std::optional<uint64_t> length = validLength(stream, path);
    if (!length)
        return;
    // An atom's size includes its own header: 100 valid bytes give a child of 116.
    writeAtomHeader(movie, "DATA", *length + s_atomHeaderSize);
    copyBytes(stream, movie, *length);
}

} // namespace

void MetaDataAtomWriter::appendMetaDataFiles(const std::string& moviePath, const std::vector<std::string>& streamPaths)
{
    std::fstream movie;
    // In and out together keep the existing content; out alone would truncate the movie.
    CrossPlatformUtil::fileOpen(movie, moviePath, std::ios_base::in | std::ios_base::out);
    if (!movie)
        throw std::runtime_error("Couldn't open movie to append meta data: " + moviePath);
    movie.seekp(0, std::ios_base::end);
    const uint64_t atomStart = static_cast<uint64_t>(movie.tellp());
    writeAtomHeader(movie, "QVXM", 0);
    for (const std::string& path : streamPaths)
        appendStreamFile(movie, path);
    const uint64_t atomEnd = static_cast<uint64_t>(movie.tellp());
    // The 64-bit size lies behind the 4-byte size and the type. A parent at 1000 with one child of
    // 116 bytes ends at 1132 and gets the size 132.
    movie.seekp(static_cast<std::streamoff>(atomStart + 8));
    QVXMetaData::writeLittleEndian(movie, QVXMetaData::swapInt(atomEnd - atomStart));
    movie.flush();
    // A failed stream stays failed, so this one check covers the writes and seeks before it.
    if (!movie)
        throw std::runtime_error("Couldn't write meta data to movie: " + moviePath);
}

} // namespace PLOX
