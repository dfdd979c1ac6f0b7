#pragma once

#include "CString.h"
#include "QVXWriterExport.h"

#include <cstdint>
#include <vector>

class CFile;

// Copies a movie file and inserts an XMP packet as a top-level 'uuid' atom
// in front of its media data, raising every chunk offset by the bytes
// inserted. The movie header may stand before or after the media data.
class QVXWRITER_EXPORT XmpMP4Injector {
public:
    static constexpr uint32_t kSuccess = 0;
    static constexpr uint32_t kFailure = 0x80004005;
    // be7acfcb-97a9-42e8-9c71-999491e3afac
    static const uint8_t XMP_UUID[16];

    // kSuccess or kFailure. progress runs from 0 to 1 during the call. A
    // failure leaves any file at the output path as it was.
    static uint32_t AddXmpFromRawData(CString input, CString output, unsigned char* packet, unsigned length,
                                      double& progress);

private:
    XmpMP4Injector(CFile& input, CFile& output, const unsigned char* packet, unsigned length, double& progress);
    bool copyAtoms();
    bool copyTable(uint64_t payloadSize, unsigned entrySize);
    bool copyPayload(uint64_t size);
    bool insertPacket();
    void reportProgress();

    CFile& m_input;
    CFile& m_output;
    const unsigned char* m_packet;
    unsigned m_length;
    double& m_progress;
    uint64_t m_inputLength;
    uint64_t m_shift;
    bool m_inserted = false;
    bool m_sawMovieHeader = false;
    std::vector<uint8_t> m_block;
};
