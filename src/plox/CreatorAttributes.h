#pragma once

#include <cstddef>
#include <string>

namespace PLOX {

// Who wrote a recording. Stored byte for byte (56 bytes) in the creator atom
// and in the backup index, so the fields are fixed-width, zero-terminated and
// zero-padded: every constructor and setter keeps them that way, which is why
// the plain member-wise copy is a faithful copy.
class CreatorAttributes {
public:
    static constexpr std::size_t kStoredSize = 56;

    CreatorAttributes();
    CreatorAttributes(const std::string& name, const std::string& version);

    // Reads a stored record; bytes past a field's limit or terminator are dropped.
    static CreatorAttributes fromBytes(const unsigned char* bytes);
    void toBytes(unsigned char* bytes) const;

    std::string name() const;
    std::string version() const;
    std::string platform() const;
    std::string platformVersion() const;

    void setName(const std::string& name);
    void setVersion(const std::string& version);
    void setPlatform(const std::string& platform);
    void setPlatformVersion(const std::string& platformVersion);

    static std::string platformNameMac();
    static std::string platformNameWin();

    bool operator==(const CreatorAttributes& other) const = default;

private:
    char m_name[20];
    char m_version[16];
    char m_platform[4];
    char m_platformVersion[16];
};

static_assert(sizeof(CreatorAttributes) == CreatorAttributes::kStoredSize);

} // namespace PLOX
