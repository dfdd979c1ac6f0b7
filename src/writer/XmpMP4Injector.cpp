/*
 * Streams the input to a temporary file in one forward pass and commits that file to the output
 * path only when the pass succeeds. One atom header is read at a time: containers are entered,
 * chunk-offset tables are rewritten entry by entry, and other payloads are copied in blocks. The
 * shift is fixed from the packet length before the first read, so tables standing ahead of the
 * media data can be raised before the packet is written. Two flags carry what the pass has met to
 * the verdict at the end of the file.
 */
#include "XmpMP4Injector.h"

#include "AtomHeader.h"
#include "CFile.h"
#include "TemporaryOutput.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr uint32_t kStco = AtomHeader::fourCC("stco");
constexpr uint32_t kCo64 = AtomHeader::fourCC("co64");
constexpr uint32_t kMdat = AtomHeader::fourCC("mdat");
constexpr uint32_t kMoov = AtomHeader::fourCC("moov");
constexpr uint32_t kUuid = AtomHeader::fourCC("uuid");
constexpr unsigned kCopyBlock = 65536;

} // namespace

const uint8_t XmpMP4Injector::XMP_UUID[16] = { 0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                               0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC };

uint32_t XmpMP4Injector::AddXmpFromRawData(CString input, CString output, unsigned char* packet, unsigned length,
                                           double& progress)
{
    // Opening creates missing files: a missing input is not made.
    std::error_code error;
    // The 24 bytes are the inserted atom's own header: 4 for the size, 4 for the type and 16 for
    // the UUID. The limit on length keeps the whole atom within its 32-bit size field. A null
    // packet is accepted only with length 0.
    if ((!packet && length > 0) || length > UINT32_MAX - 24
        || !std::filesystem::is_regular_file(input.toUtf8(), error))
        return kFailure;
    CFile inputFile;
    if (!inputFile.Open(input, 0))
        return kFailure;
    TemporaryOutput temporary(output.toUtf8());
    CFile outputFile;
    if (temporary.path().empty() || !outputFile.Open(CString(temporary.path().c_str()), 0x1001))
        return kFailure;
    XmpMP4Injector injector(inputFile, outputFile, packet, length, progress);
    if (!injector.copyAtoms())
        return kFailure;
    // The file is closed before the commit, so that what takes the output's place is complete.
    outputFile.Close();
    return temporary.commit() ? kSuccess : kFailure;
}

XmpMP4Injector::XmpMP4Injector(CFile& input, CFile& output, const unsigned char* packet, unsigned length,
                               double& progress)
    : m_input(input)
    , m_output(output)
    , m_packet(packet)
    , m_length(length)
    , m_progress(progress)
    , m_inputLength(uint64_t(input.GetLength()))
    , m_shift(uint64_t(length) + 24)
    , m_block(kCopyBlock)
{
}

void XmpMP4Injector::reportProgress()
{
    m_progress = m_inputLength ? double(m_input.GetPosition()) / double(m_inputLength) : 0.0;
}

// Copies atom by atom, entering the containers on the way to the chunk-offset
// tables. Every atom must lie inside the one that holds it.
bool XmpMP4Injector::copyAtoms()
{
    std::vector<uint64_t> containerEnds { m_inputLength };
    for (;;) {
        reportProgress();
        const uint64_t start = uint64_t(m_input.GetPosition());
        // Nested containers can end on the same byte, so several may close here at once. The
        // file's own end stays at the bottom, which keeps back() valid for the bounds check below.
        while (containerEnds.size() > 1 && start == containerEnds.back())
            containerEnds.pop_back();
        AtomHeader header;
        const AtomHeader::Read read = header.read(m_input);
        if (read == AtomHeader::Read::EndOfFile)
            return m_inserted && m_sawMovieHeader;
        if (read == AtomHeader::Read::Truncated || header.size() < header.headerSize()
            || header.size() > containerEnds.back() - start)
            return false;
        const uint64_t payload = header.size() - header.headerSize();
        m_sawMovieHeader = m_sawMovieHeader || header.type == kMoov;
        // This must run before the atom's header is written, or the packet would land inside the
        // media data.
        if (header.type == kMdat && !m_inserted && !insertPacket())
            return false;
        if (header.write(m_output) != 0)
            return false;
        if (header.type == kStco || header.type == kCo64) {
            if (!copyTable(payload, header.type == kStco ? 4 : 8))
                return false;
        } else if (AtomHeader::isContainer(header.type)) {
            containerEnds.push_back(start + header.size());
        } else if (!copyPayload(payload)) {
            return false;
        }
    }
}

bool XmpMP4Injector::copyTable(uint64_t payloadSize, unsigned entrySize)
{
    uint8_t head[8];
    if (payloadSize < 8 || m_input.Read(head, 8) != 8)
        return false;
    const uint64_t count = AtomHeader::readBE32(head + 4);
    // The count has to fill the atom exactly: three 4-byte entries need a payload of 8 + 12 = 20
    // bytes. The product is taken in 64 bits, so a huge count cannot wrap round to a matching
    // size.
    if (payloadSize != 8 + count * entrySize || m_output.Write(head, 8) != 0)
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t entry[8];
        if (m_input.Read(entry, entrySize) != entrySize)
            return false;
        if (entrySize == 8) {
            AtomHeader::writeBE64(entry, AtomHeader::readBE64(entry) + m_shift);
        } else {
            const uint64_t raised = AtomHeader::readBE32(entry) + m_shift;
            // A 32-bit entry that no longer fits ends the whole copy: 4294967200 raised by 124 is
            // 4294967324, past the limit of 4294967295.
            if (raised > UINT32_MAX)
                return false;
            AtomHeader::writeBE32(entry, uint32_t(raised));
        }
        if (m_output.Write(entry, entrySize) != 0)
            return false;
    }
    return true;
}

bool XmpMP4Injector::copyPayload(uint64_t size)
{
    for (uint64_t left = size; left > 0;) {
        // A payload of 150000 bytes goes through as 65536, 65536 and 18928. An empty one skips the
        // loop and succeeds.
        const unsigned count = unsigned(std::min<uint64_t>(left, kCopyBlock));
        const unsigned got = m_input.Read(m_block.data(), count);
        reportProgress();
        if (got < count || m_output.Write(m_block.data(), count) != 0)
            return false;
        left -= count;
    }
    return true;
}

// One packet, before the first media data only: every chunk offset rises
// by the one shift, wherever its media data stands.
bool XmpMP4Injector::insertPacket()
{
    uint8_t header[24];
    AtomHeader::writeBE32(header, uint32_t(m_shift));
    AtomHeader::writeBE32(header + 4, kUuid);
    std::copy(std::begin(XMP_UUID), std::end(XMP_UUID), header + 8);
    m_inserted = m_output.Write(header, sizeof header) == 0 && (m_length == 0 || m_output.Write(m_packet, m_length) == 0);
    return m_inserted;
}
