/*
 * Moves a trailing movie header to the front of a movie file. The top level is walked first to
 * find the header, which is then loaded whole and has its chunk-offset tables raised in memory by
 * its own size, since everything once in front of it slides back by exactly that much. Only when
 * every table has been raised is a temporary file filled and renamed onto the output path, so a
 * refusal before that point leaves the path untouched.
 */
#include "ReOrderAtoms.h"

#include "AtomHeader.h"
#include "CFile.h"
#include "TemporaryOutput.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kMoov = AtomHeader::fourCC("moov");
constexpr uint32_t kStco = AtomHeader::fourCC("stco");
constexpr uint32_t kCo64 = AtomHeader::fourCC("co64");
constexpr uint32_t kCmov = AtomHeader::fourCC("cmov");
constexpr unsigned kCopyBlock = 65536;

constexpr uint32_t kTopLevelTypes[] = {
    AtomHeader::fourCC("free"), AtomHeader::fourCC("junk"), AtomHeader::fourCC("mdat"),
    AtomHeader::fourCC("moov"), AtomHeader::fourCC("pnot"), AtomHeader::fourCC("skip"),
    AtomHeader::fourCC("wide"), AtomHeader::fourCC("PICT"), AtomHeader::fourCC("ftyp"),
};

bool isTopLevelType(uint32_t type)
{
    return std::find(std::begin(kTopLevelTypes), std::end(kTopLevelTypes), type) != std::end(kTopLevelTypes);
}

// Prints the reason and returns false, so that a caller can report and fail in a single return
// statement.
bool refuse(const char* message)
{
    std::printf("%s\n", message);
    return false;
}

} // namespace

bool ReOrderAtoms::MoveMOOVAtomToStartofFile(const std::string& input, const std::string& output)
{
    // Opening creates missing files: a missing input is not made.
    std::error_code error;
    // The error_code overload turns a failed lookup into false instead of an exception.
    if (!std::filesystem::is_regular_file(input, error))
        return false;
    CFile file;
    if (!file.Open(CString(input.c_str()), 0))
        return false;
    Span movieHeader;
    if (!findMovieHeader(file, movieHeader))
        return false;

    std::vector<uint8_t> atom;
    try {
        atom.resize(movieHeader.size);
    } catch (const std::bad_alloc&) {
        std::printf("could not allocate 0x%llX byte for moov atom\n", (unsigned long long)movieHeader.size);
        return false;
    }
    // The cast to unsigned loses nothing, because findMovieHeader refuses a header larger than
    // UINT32_MAX.
    if (file.Seek(int64_t(movieHeader.offset), CFile::begin) != int64_t(movieHeader.offset)
        || file.Read(atom.data(), unsigned(atom.size())) != atom.size())
        return false;
    AtomHeader header;
    header.parse(atom);
    // The first child's type stands 4 bytes into the payload, so the atom must hold 8 bytes beyond
    // its own header before it is read. With an 8-byte header the type is at bytes 12 to 15.
    if (atom.size() >= header.headerSize() + 8
        && AtomHeader::readBE32(atom.data() + header.headerSize() + 4) == kCmov)
        return refuse("this utility does not support compressed moov atoms yet");
    const std::span<uint8_t> children = std::span(atom).subspan(header.headerSize());
    if (!raiseChunkOffsets(children, movieHeader.size))
        return false;
    // The header is the last atom, so its offset is also the number of bytes that stand before it
    // and have to be copied.
    return writeOutput(file, atom, movieHeader.offset, output);
}

// Walks the top level; the movie header must be the last atom and every
// atom must lie wholly inside the file.
bool ReOrderAtoms::findMovieHeader(CFile& file, Span& movieHeader)
{
    const uint64_t length = uint64_t(file.GetLength());
    uint64_t position = 0;
    uint32_t lastType = 0;
    // Each accepted atom overwrites movieHeader, so after a full walk it describes the last one.
    // An empty file skips the loop with lastType still 0 and is refused below.
    while (position < length) {
        AtomHeader header;
        file.Seek(int64_t(position), CFile::begin);
        if (header.read(file) != AtomHeader::Read::Complete)
            return refuse("truncated top-level atom");
        lastType = header.type;
        if (!isTopLevelType(header.type)) {
            std::printf("encountered non-QT top-level atom (is this a Quicktime file?)\n");
            // lastType already holds the unknown type here, so the check after the loop refuses
            // the file with a second message.
            break;
        }
        // Comparing with the bytes left, rather than adding size to position, cannot overflow on a
        // huge 64-bit size. A size below the header's own would stall the walk or step into the
        // middle of a header.
        if (header.size() < header.headerSize() || header.size() > length - position)
            return refuse(" bad atom size");
        movieHeader = { position, header.size() };
        position += header.size();
    }
    if (lastType != kMoov)
        return refuse("last atom in file was not a moov atom");
    if (movieHeader.size > UINT32_MAX)
        return refuse(" bad atom size");
    return true;
}

// Walks the atom tree below the movie header and raises the entries of every
// chunk-offset table it holds.
bool ReOrderAtoms::raiseChunkOffsets(std::span<uint8_t> atoms, uint64_t shift)
{
    while (!atoms.empty()) {
        AtomHeader header;
        if (!header.parse(atoms) || header.size() < header.headerSize() || header.size() > atoms.size())
            return refuse(" bad atom size");
        // Children are walked inside their parent's span, so no nested size can reach past the
        // atom that holds it.
        const auto atom = atoms.first(size_t(header.size()));
        const auto payload = atom.subspan(header.headerSize());
        if (header.type == kStco || header.type == kCo64) {
            if (!raiseTable(payload, header.type, shift))
                return false;
        } else if (AtomHeader::isContainer(header.type) && !raiseChunkOffsets(payload, shift)) {
            return false;
        }
        atoms = atoms.subspan(atom.size());
    }
    return true;
}

// The payload is 4 bytes that are left alone, a 32-bit entry count, then the entries. They are
// changed in place, so a refusal halfway leaves a partly raised copy that the caller must discard.
bool ReOrderAtoms::raiseTable(std::span<uint8_t> table, uint32_t type, uint64_t shift)
{
    const size_t entrySize = type == kStco ? 4 : 8;
    if (table.size() < 8)
        return refuse(" bad atom size");
    const uint64_t count = AtomHeader::readBE32(table.data() + 4);
    // Dividing the room avoids multiplying a count taken from the file. A 16-byte 'stco' payload
    // has room for (16 - 8) / 4 = 2 entries, so a count of 3 is refused.
    if (count > (table.size() - 8) / entrySize)
        return refuse(" bad atom size");
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* entry = table.data() + 8 + i * entrySize;
        if (type == kCo64) {
            AtomHeader::writeBE64(entry, AtomHeader::readBE64(entry) + shift);
            continue;
        }
        // The sum is made in 64 bits so that an overflow shows: 0xFFFFFFF0 raised by 16 gives
        // 0x100000000, one more than a 32-bit entry can hold.
        const uint64_t raised = AtomHeader::readBE32(entry) + shift;
        if (raised > UINT32_MAX)
            return refuse("chunk offset no longer fits its 32-bit table");
        AtomHeader::writeBE32(entry, uint32_t(raised));
    }
    return true;
}

bool ReOrderAtoms::writeOutput(CFile& input, std::span<const uint8_t> movieHeader, uint64_t mediaBytes,
                               const std::string& output)
{
    // Declared before file, so on an early return file is destroyed first and the temporary is
    // unlinked after it.
    TemporaryOutput temporary(output);
    CFile file;
    if (temporary.path().empty() || !file.Open(CString(temporary.path().c_str()), CFile::kWriteOnly))
        return false;
    if (file.Write(movieHeader.data(), unsigned(movieHeader.size())) != 0)
        return false;
    std::vector<uint8_t> block(kCopyBlock);
    input.Seek(0, CFile::begin);
    // Copies in blocks to keep memory use fixed: 150000 bytes go as 65536, 65536 and 18928. A
    // short read counts as failure, as the copy would otherwise lack media the tables point to.
    for (uint64_t left = mediaBytes; left > 0;) {
        const unsigned count = unsigned(std::min<uint64_t>(left, kCopyBlock));
        if (input.Read(block.data(), count) != count || file.Write(block.data(), count) != 0)
            return false;
        left -= count;
    }
    file.Close();
    return temporary.commit();
}
