#pragma once

#include "QVXWriterExport.h"

#include <string>

// Text kept as 16-bit units. 8-bit text given to it is read as UTF-8, of
// which ASCII is a part; copies handed out by GetBuffer must be released.
// Copying or moving a string takes its text only: a copy handed out stays
// with the object that handed it out, which alone frees it.
class QVXWRITER_EXPORT CString {
public:
    CString();
    CString(const char* text);
    // A NUL-terminated 16-bit string.
    explicit CString(const unsigned short* text);
    CString(const CString& other);
    CString(CString&& other) noexcept;
    virtual ~CString();

    // Fails only for 8-bit text that is null.
    bool createFromANSIString(const char* text);

    int GetLength() const { return int(m_string.size()); }
    bool IsEmpty() const { return m_string.empty(); }
    // A new 16-bit copy of the whole text or its first n units, without a
    // terminator; changes made in it do not reach the text.
    unsigned short* GetBuffer();
    unsigned short* GetBuffer(int n);
    void ReleaseBuffer(int unused = -1);

    // printf-style formatting of 8-bit text.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Empty() { m_string.clear(); }
    // -1, 0 or 1; upper and lower case differ.
    int CompareNoCase(const CString& other) const;

    bool operator=(const char* text);
    CString& operator=(const CString& other);
    CString& operator=(CString&& other) noexcept;
    CString& operator+=(const CString& other);

    // The text as UTF-8, as file paths take it.
    std::string toUtf8() const;

protected:
    std::u16string m_string;
    unsigned short* m_pUnicodeBuffer = nullptr;
};

// 8-bit companion: its copies are NUL-terminated ASCII.
class QVXWRITER_EXPORT CStringA : public CString {
public:
    CStringA() = default;
    CStringA(const char* text);
    CStringA(const CString& other);
    CStringA(const CStringA& other);
    CStringA(CStringA&& other) noexcept;
    ~CStringA() override;

    bool operator=(const char* text);
    CStringA& operator=(const CString& other);
    CStringA& operator=(const CStringA& other);
    CStringA& operator=(CStringA&& other) noexcept;
    CStringA& operator+=(const char* text);
    // The byte 0 appends nothing.
    CStringA& operator+=(char character);
    CStringA& operator+=(const CStringA& other);

    // A new NUL-terminated copy in which every character outside ASCII is '?'.
    char* GetBuffer(int unused = -1);
    void ReleaseBuffer(int unused = -1);

private:
    char* m_pBuffer = nullptr;
};

class QVXWRITER_EXPORT CStringW : public CString {
public:
    CStringW() = default;
    ~CStringW() override = default;
};
