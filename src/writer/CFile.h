#pragma once

#include "CString.h"
#include "QVXWriterExport.h"

#include <cstdint>

// A file opened by path, read and written at a current position. Open
// creates the file when it is missing and never empties an existing one.
class QVXWRITER_EXPORT CFile {
public:
    static constexpr unsigned kWriteOnly = 0x1;
    static constexpr unsigned kReadWrite = 0x2;
    enum Origin : unsigned { begin = 0, current = 1, end = 2 };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Flags: kReadWrite, else kWriteOnly, else the widest access the file
    // allows. False when the folder is missing or the file cannot be opened.
    bool Open(const CString& path, unsigned flags);
    // Bytes actually read; fewer at the end of the file.
    unsigned Read(void* buffer, unsigned count);
    // 0 on success, otherwise the error number.
    int Write(const void* bytes, unsigned count);
    // The new position, or 0 when positioning failed or the origin is unknown
    // (the position then stays).
    long long Seek(long long offset, unsigned origin);
    long long GetPosition() const;
    long long GetLength() const;
    void Close();

private:
    int m_fd = -1;
};
