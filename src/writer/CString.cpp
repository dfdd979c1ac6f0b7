/*
 * Stores text as UTF-16 and converts at the edges: fromUtf8 on the way in, toUtf8 and the 8-bit
 * GetBuffer on the way out. Each object owns at most one buffer per kind, made by GetBuffer and
 * freed by ReleaseBuffer, by the next GetBuffer or by the destructor. Copies and moves pass on
 * m_string alone, so no two objects ever free the same buffer.
 */
#include "CString.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Length of the UTF-8 sequence a lead byte starts, 0 for a byte that
// cannot lead one.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, and bytes from 0xF5 up would exceed
    // U+10FFFF.
    if (lead >= 0xC2 && lead < 0xE0) return 2;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xF0 && lead < 0xF5) return 4;
    return 0;
}

void appendCodePoint(std::u16string& text, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        text.push_back(char16_t(codePoint));
        return;
    }
    // Above 0xFFFF the code point becomes a surrogate pair: U+1F3A5 less 0x10000 is 0xF3A5, whose
    // upper bits 0x3C give 0xD83C and lower ten bits 0x3A5 give 0xDFA5.
    codePoint -= 0x10000;
    text.push_back(char16_t(0xD800 + (codePoint >> 10)));
    text.push_back(char16_t(0xDC00 + (codePoint & 0x3FF)));
}

std::u16string fromUtf8(const char* text)
{
    std::u16string result;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < length;) {
        const int count = sequenceLength(bytes[i]);
        // The length check comes first, so the loop below never reads past the end for a sequence
        // that is cut off.
        bool valid = count > 0 && i + count <= length;
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. ASCII is taken whole, as 0x7F >> 1 would drop its bit 6.
        char32_t codePoint = count == 1 ? bytes[i] : bytes[i] & (0x7F >> count);
        for (int k = 1; valid && k < count; ++k) {
            valid = (bytes[i + k] & 0xC0) == 0x80;
            codePoint = codePoint << 6 | (bytes[i + k] & 0x3F);
        }
        // Only one byte is skipped, so decoding picks up again at the very next one: C3 41 gives
        // the replacement character and then 'A'.
        if (!valid) {
            result.push_back(kReplacement);
            ++i;
            continue;
        }
        appendCodePoint(result, codePoint);
        i += size_t(count);
    }
    return result;
}

// The lead byte's high bits tell the length and each later byte carries six bits: U+00FC becomes
// 0xC0 | 3 and 0x80 | 0x3C, that is C3 BC.
void appendUtf8(std::string& text, char32_t codePoint)
{
    if (codePoint < 0x80) {
        text.push_back(char(codePoint));
    } else if (codePoint < 0x800) {
        text.push_back(char(0xC0 | codePoint >> 6));
        text.push_back(char(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        text.push_back(char(0xE0 | codePoint >> 12));
        text.push_back(char(0x80 | (codePoint >> 6 & 0x3F)));
        text.push_back(char(0x80 | (codePoint & 0x3F)));
    } else {
        text.push_back(char(0xF0 | codePoint >> 18));
        text.push_back(char(0x80 | (codePoint >> 12 & 0x3F)));
        text.push_back(char(0x80 | (codePoint >> 6 & 0x3F)));
        text.push_back(char(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace

CString::CString() = default;

CString::CString(const char* text)
{
    // A null pointer leaves the new string empty.
    createFromANSIString(text);
}

CString::CString(const unsigned short* text)
{
    for (; text && *text; ++text)
        m_string.push_back(char16_t(*text));
}

// m_pUnicodeBuffer is not in the list, so it starts as null from its member initializer; the same
// holds for the move below.
CString::CString(const CString& other)
    : m_string(other.m_string)
{
}

CString::CString(CString&& other) noexcept
    : m_string(std::move(other.m_string))
{
}

CString::~CString()
{
    if (m_pUnicodeBuffer) {
        std::printf("*** Warning: CString m_pUnicodeBuffer not released! Releasing in destructor\n");
        ReleaseBuffer();
    }
}

bool CString::createFromANSIString(const char* text)
{
    // Null leaves the present text as it was.
    if (!text)
        return false;
    m_string = fromUtf8(text);
    return true;
}

unsigned short* CString::GetBuffer()
{
    return GetBuffer(GetLength());
}

unsigned short* CString::GetBuffer(int n)
{
    // Frees the earlier copy, so a pointer from a previous call is dead after this one.
    ReleaseBuffer();
    const size_t count = n < 0 ? 0 : std::min(size_t(n), m_string.size());
    // The () zeroes the array and one unit more than is copied is allocated, so the copy ends in
    // 0. A negative n gives just that 0, and an n beyond the text is cut to its length.
    m_pUnicodeBuffer = new unsigned short[count + 1]();
    std::copy_n(m_string.begin(), count, m_pUnicodeBuffer);
    return m_pUnicodeBuffer;
}

void CString::ReleaseBuffer(int)
{
    // The argument is ignored. Resetting to null makes a second release harmless.
    delete[] m_pUnicodeBuffer;
    m_pUnicodeBuffer = nullptr;
}

void CString::Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list measure;
    // The measuring pass uses up its argument list, so it works on a copy and leaves the original
    // for the real pass.
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // One byte is added for the terminator; a negative length, which signals a formatting error,
    // still gets that one byte.
    std::vector<char> text(size_t(length > 0 ? length : 0) + 1);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    createFromANSIString(text.data());
}

int CString::CompareNoCase(const CString& other) const
{
    const int order = m_string.compare(other.m_string);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool CString::operator=(const char* text)
{
    // Cleared first because createFromANSIString keeps the old text on null: assigning null
    // therefore empties the string and returns false.
    m_string.clear();
    return createFromANSIString(text);
}

CString& CString::operator=(const CString& other)
{
    m_string = other.m_string;
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    m_string = std::move(other.m_string);
    return *this;
}

CString& CString::operator+=(const CString& other)
{
    m_string += other.m_string;
    return *this;
}

std::string CString::toUtf8() const
{
    std::string text;
    for (size_t i = 0; i < m_string.size(); ++i) {
        char32_t unit = m_string[i];
        const bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < m_string.size()
            && m_string[i + 1] >= 0xDC00 && m_string[i + 1] < 0xE000;
        // Joins a surrogate pair, with ++i stepping over its second half: 0xD83C and 0xDFA5 give
        // 0x10000 + 0xF000 + 0x3A5 = 0x1F3A5.
        if (pair)
            unit = 0x10000 + ((unit - 0xD800) << 10) + (m_string[++i] - 0xDC00);
        appendUtf8(text, unit);
    }
    return text;
}

CStringA::CStringA(const char* text)
    : CString(text)
{
}

CStringA::CStringA(const CString& other)
    : CString(other)
{
}

CStringA::CStringA(const CStringA& other)
    : CString(other)
{
}

CStringA::CStringA(CStringA&& other) noexcept
    : CString(std::move(other))
{
}

CStringA::~CStringA()
{
    // Runs before the base destructor, which looks after the separate 16-bit buffer.
    if (m_pBuffer) {
        std::printf("*** Warning: CStringA buffer not released! Releasing in destructor\n");
        ReleaseBuffer();
    }
}

bool CStringA::operator=(const char* text)
{
    return CString::operator=(text);
}

CStringA& CStringA::operator=(const CString& other)
{
    CString::operator=(other);
    return *this;
}

CStringA& CStringA::operator=(const CStringA& other)
{
    CString::operator=(other);
    return *this;
}

CStringA& CStringA::operator=(CStringA&& other) noexcept
{
    CString::operator=(std::move(other));
    return *this;
}

CStringA& CStringA::operator+=(const char* text)
{
    if (text)
        m_string += fromUtf8(text);
    return *this;
}

CStringA& CStringA::operator+=(char character)
{
    // A single byte from 0x80 up is no whole UTF-8 sequence and is appended as the replacement
    // character.
    if (character != 0)
        m_string += fromUtf8(std::string(1, character).c_str());
    return *this;
}

CStringA& CStringA::operator+=(const CStringA& other)
{
    CString::operator+=(other);
    return *this;
}

char* CStringA::GetBuffer(int)
{
    ReleaseBuffer();
    // There is at most one byte per unit, so the size is enough, and the zeroed array ends the
    // text wherever it stops.
    m_pBuffer = new char[m_string.size() + 1]();
    size_t length = 0;
    for (size_t i = 0; i < m_string.size(); ++i) {
        const bool lowSurrogate = m_string[i] >= 0xDC00 && m_string[i] < 0xE000 && i > 0
            && m_string[i - 1] >= 0xD800 && m_string[i - 1] < 0xDC00;
        // The second half of a pair is skipped, so a character outside the 16-bit range yields one
        // '?' and not two.
        if (!lowSurrogate)
            m_pBuffer[length++] = m_string[i] < 0x80 ? char(m_string[i]) : '?';
    }
    return m_pBuffer;
}

void CStringA::ReleaseBuffer(int)
{
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
}
