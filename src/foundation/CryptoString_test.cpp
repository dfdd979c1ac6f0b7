/*
 * Compares the three digests with known values, which also pins the lower-case form and the
 * absence of separators.
 */
#include "CryptoString.h"

#include <gtest/gtest.h>

namespace {

TEST(CryptoStringTest, PublishedDigestsOfAbcInLowerCaseHex)
{
    EXPECT_EQ(CryptoString::sha512HashedString("abc"),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    EXPECT_EQ(CryptoString::sha1HashedString("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(CryptoString::md5HashedString("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(CryptoStringTest, HashesUtf8BytesAndTheEmptyText)
{
    EXPECT_EQ(CryptoString::sha1HashedString(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // U+00E9 is the two bytes C3 A9 in UTF-8 but the single byte E9 in Latin-1, so hashing in the
    // wrong encoding would fail here.
    EXPECT_EQ(CryptoString::sha1HashedString(QString::fromUtf8("\xc3\xa9")),
              "bf15be717ac1b080b4f1c456692825891ff5073d");
}

} // namespace
