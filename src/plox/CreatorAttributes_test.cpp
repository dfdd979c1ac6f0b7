/*
 * Checks the limits of the fixed-width creator fields: cutting, termination, padding and the round
 * trip through stored bytes. The last test covers the file header, which puts a version in front
 * of the same creator record.
 */
#include "CreatorAttributes.h"
#include "PLOXHeader.h"

#include <gtest/gtest.h>

#include <array>

namespace PLOX {
namespace {

TEST(CreatorAttributes, CutsEachFieldToItsWidthAndDefaultsToMac)
{
    CreatorAttributes attributes(std::string(25, 'n'), std::string(30, 'v'));
    EXPECT_EQ(attributes.name(), std::string(19, 'n'));
    EXPECT_EQ(attributes.version(), std::string(15, 'v'));
    EXPECT_EQ(attributes.platform(), "Mac");
    EXPECT_EQ(attributes.platformVersion(), "");

    std::array<unsigned char, CreatorAttributes::kStoredSize> bytes{};
    attributes.toBytes(bytes.data());
    // Bytes 19 and 35 are the last ones of the name and version fields, which must stay zero
    // however long the input is.
    EXPECT_EQ(bytes[19], 0);
    EXPECT_EQ(bytes[35], 0);
    for (std::size_t i = 40; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], 0) << "platform version byte " << i;
}

TEST(CreatorAttributes, ReadsDamagedRecordsWithoutRunningPastAField)
{
    std::array<unsigned char, CreatorAttributes::kStoredSize> bytes;
    // No field has a terminator now, so each must be cut to its width less one: 19, 15, 3 and 15
    // characters.
    bytes.fill('x');
    const auto attributes = CreatorAttributes::fromBytes(bytes.data());
    EXPECT_EQ(attributes.name(), std::string(19, 'x'));
    EXPECT_EQ(attributes.version(), std::string(15, 'x'));
    EXPECT_EQ(attributes.platform(), "xxx");
    EXPECT_EQ(attributes.platformVersion(), std::string(15, 'x'));
}

TEST(CreatorAttributes, SettersReplaceTheWholeFieldAndSurviveStoring)
{
    CreatorAttributes attributes("Vorlesk", "1.2.3");
    attributes.setPlatform(CreatorAttributes::platformNameWin());
    // Shorter than the text it replaces: without clearing the field first, "9" over "1.2.3" would
    // read "9.2.3".
    attributes.setVersion("9");
    attributes.setName("");
    EXPECT_EQ(attributes.platform(), "Win");
    EXPECT_EQ(attributes.version(), "9");
    EXPECT_EQ(attributes.name(), "");

    std::array<unsigned char, CreatorAttributes::kStoredSize> bytes{};
    attributes.toBytes(bytes.data());
    // Equality compares whole fields, padding included, so leftover bytes would show up here too.
    EXPECT_EQ(CreatorAttributes::fromBytes(bytes.data()), attributes);
}

TEST(PLOXHeader, StoresVersionLittleEndianBeforeTheCreator)
{
    PLOXHeader header{PLOXHeader::kCurrentVersion, CreatorAttributes("Vorlesk", "2.0")};
    std::array<unsigned char, PLOXHeader::kStoredSize> bytes{};
    header.toBytes(bytes.data());
    // The version takes eight bytes with the lowest first, so the creator's name starts at byte 8.
    const std::array<unsigned char, 8> expectedVersion{1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(expectedVersion.begin(), expectedVersion.end(), bytes.begin()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[8])), "Vorlesk");
    EXPECT_EQ(PLOXHeader::fromBytes(bytes.data()).creator, header.creator);
}

} // namespace
} // namespace PLOX
