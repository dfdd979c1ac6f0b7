/*
 * Keeps four short texts in fixed-width character fields and copies them to and from a 56-byte
 * record. Constructors, setters and fromBytes all write through storeField, which leaves a
 * terminator and zero padding in each field. Equality and toBytes work on whole fields, so they
 * depend on that padding.
 */
#include "CreatorAttributes.h"

#include <algorithm>
#include <cstring>

namespace PLOX {

namespace {

template <std::size_t N>
void storeField(char (&field)[N], const char* text, std::size_t length)
{
    // Clearing the whole field first removes the tail of a longer earlier value. Copying at most N
    // - 1 bytes then leaves the last one as terminator.
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(length, N - 1));
}

template <std::size_t N>
void storeField(char (&field)[N], const std::string& text)
{
    storeField(field, text.data(), text.size());
}

// A stored field need not be terminated (a damaged index), so never read past it.
template <std::size_t N>
void loadField(char (&field)[N], const unsigned char* bytes)
{
    const auto* text = reinterpret_cast<const char*>(bytes);
    storeField(field, text, strnlen(text, N));
}

template <std::size_t N>
std::string fieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

} // namespace

CreatorAttributes::CreatorAttributes()
{
    // Clearing the object as raw memory works because it consists of character arrays alone. A
    // member such as std::string would break this.
    std::memset(this, 0, sizeof(*this));
}

CreatorAttributes::CreatorAttributes(const std::string& name, const std::string& version)
    : CreatorAttributes()
{
    setName(name);
    setVersion(version);
    setPlatform(platformNameMac());
}

CreatorAttributes CreatorAttributes::fromBytes(const unsigned char* bytes)
{
    CreatorAttributes attributes;
    // The offsets are running sums of the field widths 20, 16, 4 and 16. The caller must provide
    // all 56 bytes, and toBytes has to use the same layout.
    loadField(attributes.m_name, bytes);
    loadField(attributes.m_version, bytes + 20);
    loadField(attributes.m_platform, bytes + 36);
    loadField(attributes.m_platformVersion, bytes + 40);
    return attributes;
}

void CreatorAttributes::toBytes(unsigned char* bytes) const
{
    std::memcpy(bytes, m_name, sizeof m_name);
    std::memcpy(bytes + 20, m_version, sizeof m_version);
    std::memcpy(bytes + 36, m_platform, sizeof m_platform);
    std::memcpy(bytes + 40, m_platformVersion, sizeof m_platformVersion);
}

std::string CreatorAttributes::name() const { return fieldText(m_name); }
std::string CreatorAttributes::version() const { return fieldText(m_version); }
std::string CreatorAttributes::platform() const { return fieldText(m_platform); }
std::string CreatorAttributes::platformVersion() const { return fieldText(m_platformVersion); }

void CreatorAttributes::setName(const std::string& name) { storeField(m_name, name); }
void CreatorAttributes::setVersion(const std::string& version) { storeField(m_version, version); }
void CreatorAttributes::setPlatform(const std::string& platform) { storeField(m_platform, platform); }
void CreatorAttributes::setPlatformVersion(const std::string& platformVersion)
{
    storeField(m_platformVersion, platformVersion);
}

std::string CreatorAttributes::platformNameMac() { return "Mac"; }
std::string CreatorAttributes::platformNameWin() { return "Win"; }

} // namespace PLOX
