/*
 * Sends sample values through the XML and binary forms and through files, expecting equal values
 * back, and feeds the readers damaged, foreign and oversized input, expecting no value and a
 * reason. Damaged input is mostly made by serializing a good dictionary first and then breaking
 * its bytes. The fixture supplies a fresh temporary folder for each test, so files do not carry
 * over from one test to the next.
 */
#include "PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The values already have the types the reader returns, such as qint64 rather than int, so the
// result can be compared directly. The dates fall on whole seconds because the XML form keeps no
// fractions, and one lies before 2001 to give a negative offset. The length 9 for the bytes counts
// eight characters and the literal's closing zero, so zeros stand at both ends.
QVariantMap sampleDictionary()
{
    return {
        {"text", QString::fromUtf8("Grüße <&> \"quoted\"")},
        {"empty", QString()},
        {"negative", qint64(-7)},
        {"large", qint64(1) << 40},
        {"real", 0.3},
        {"yes", true},
        {"no", false},
        {"date", QDateTime(QDate(2026, 12, 17), QTime(4, 8, 42), QTimeZone::utc())},
        {"beforeReference", QDateTime(QDate(1999, 1, 2), QTime(3, 4, 5), QTimeZone::utc())},
        {"bytes", QByteArray("\x00\x01\xff data", 9)},
        {"list", QVariantList{qint64(1), QString("two"), QVariantMap{{"three", qint64(3)}}}},
        {"nothing", QVariantMap()},
    };
}

// A failed ASSERT_TRUE leaves only this helper, not the calling test. The file is closed on
// return, so the bytes are there for the reader.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class PropertyListTest : public testing::Test
{
protected:
    QString path(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
};

TEST_F(PropertyListTest, FileReadsBackEqualAndIsAcceptedByPlistutil)
{
    const QString file = path("Sample.plist");
    QString error;
    ASSERT_TRUE(PropertyList::write(file, sampleDictionary(), &error)) << error.toStdString();

    EXPECT_EQ(PropertyList::readDictionary(file, &error), sampleDictionary()) << error.toStdString();
    // execute returns the exit code, or a negative value if the program cannot be started, so this
    // test needs plistutil on the search path.
    EXPECT_EQ(QProcess::execute("plistutil", {"-i", file, "-o", path("converted.bin")}), 0);
}

TEST_F(PropertyListTest, BinaryFormReadsBackEqual)
{
    const std::optional<QByteArray> binary = PropertyList::toBinary(sampleDictionary());
    ASSERT_TRUE(binary);
    EXPECT_TRUE(binary->startsWith("bplist00"));
    EXPECT_EQ(PropertyList::fromBinary(*binary), QVariant(sampleDictionary()));

    // The same bytes again through a file, where read has to recognize the form by itself.
    writeBytes(path("binary.plist"), *binary);
    EXPECT_EQ(PropertyList::read(path("binary.plist")), QVariant(sampleDictionary()));
}

TEST_F(PropertyListTest, BinaryReaderRefusesTheXmlForm)
{
    QString error;
    EXPECT_EQ(PropertyList::fromBinary(*PropertyList::toXml(sampleDictionary()), &error), std::nullopt);
    EXPECT_FALSE(error.isEmpty());
}

// Types that do not survive the trip unchanged: integers widen to qint64, float to double, a
// string list becomes a QVariantList and a hash a map. 0.5 is exact in both float and double, so
// it compares equal.
TEST_F(PropertyListTest, OtherNumericAndListTypesAreStored)
{
    const QVariantMap written{{"int", 5}, {"uint", 6u}, {"float", 0.5f}, {"strings", QStringList{"a", "b"}},
                              {"hash", QVariantHash{{"k", qint64(1)}}}};
    const QVariantMap expected{{"int", qint64(5)}, {"uint", qint64(6)}, {"float", 0.5},
                               {"strings", QVariantList{"a", "b"}}, {"hash", QVariantMap{{"k", qint64(1)}}}};
    EXPECT_EQ(PropertyList::fromData(*PropertyList::toXml(written)), QVariant(expected));
}

TEST_F(PropertyListTest, UnstorableValueFailsAndKeepsTheOldFile)
{
    const QString file = path("Keep.plist");
    ASSERT_TRUE(PropertyList::write(file, sampleDictionary()));

    // An invalid value, a type without a counterpart, an invalid value two levels down, and a date
    // about 199 years after 2001, where 32-bit seconds reach only about 68.
    for (const QVariant& unstorable : {QVariant(), QVariant(QUrl("https://example.org")),
                                       QVariant(QVariantMap{{"deep", QVariantList{QVariant()}}}),
                                       QVariant(QDateTime(QDate(2200, 1, 1), QTime(0, 0), QTimeZone::utc()))}) {
        QString error;
        EXPECT_FALSE(PropertyList::write(file, unstorable, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(PropertyList::readDictionary(file), sampleDictionary());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"Keep.plist"}) << "no temporary file left";
}

TEST_F(PropertyListTest, RewriteKeepsTheFilePermissions)
{
    const QString file = path("Private.plist");
    ASSERT_TRUE(PropertyList::write(file, sampleDictionary()));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(PropertyList::write(file, QVariantMap{{"changed", true}}));
    // Qt reports the User flags for the current user beside the Owner flags. They appear here
    // because the test owns the file.
    EXPECT_EQ(QFile::permissions(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(PropertyList::readDictionary(file), (QVariantMap{{"changed", true}}));
}

// The value itself converts well, so the failure comes from opening the file.
TEST_F(PropertyListTest, WriteIntoMissingFolderFails)
{
    QString error;
    EXPECT_FALSE(PropertyList::write(path("missing/File.plist"), sampleDictionary(), &error));
    EXPECT_FALSE(error.isEmpty());
}

// The outermost array is the root at depth 0, so the innermost of n arrays lies at depth n - 1.
QByteArray nestedArrays(int depth)
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(depth) +
           QByteArray("</array>").repeated(depth) + "</plist>";
}

TEST_F(PropertyListTest, DamagedOrForeignFilesGiveAnErrorNotACrash)
{
    const QByteArray xml = *PropertyList::toXml(sampleDictionary());
    const QByteArray binary = *PropertyList::toBinary(sampleDictionary());
    QByteArray badOffsets = binary;
    // Overwrites the bytes from size - 9 to size - 2 in the trailer. They cover the end of the
    // root object's index and most of the offset table's position, so both point outside the data.
    badOffsets.replace(badOffsets.size() - 9, 8, QByteArray(8, '\xff'));

    const std::pair<const char*, QByteArray> damaged[] = {
        {"empty", QByteArray()},
        {"text", "just some text"},
        {"html", "<html><body>502 Bad Gateway</body></html>"},
        {"truncated xml", xml.left(xml.size() / 2)},
        {"unclosed plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>"},
        {"truncated binary", binary.left(binary.size() - 10)},
        {"binary header only", "bplist00"},
        {"binary with a bad trailer", badOffsets},
        {"too deeply nested", nestedArrays(PropertyList::maximumDepth + 10)},
        {"very deeply nested", nestedArrays(100000)},
    };
    // The name is attached to each expectation to show which input failed, as all of them use the
    // same file.
    for (const auto& [name, bytes] : damaged) {
        writeBytes(path("damaged.plist"), bytes);
        QString error;
        EXPECT_EQ(PropertyList::read(path("damaged.plist"), &error), std::nullopt) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
}

TEST_F(PropertyListTest, MissingOrWrongRootFileIsRefused)
{
    QString error;
    EXPECT_EQ(PropertyList::read(path("absent.plist"), &error), std::nullopt);
    // The message must name the file, since the caller may show nothing else.
    EXPECT_TRUE(error.contains("absent.plist"));

    ASSERT_TRUE(PropertyList::write(path("list.plist"), QVariantList{qint64(1)}));
    EXPECT_EQ(PropertyList::readDictionary(path("list.plist"), &error), std::nullopt);
    EXPECT_TRUE(error.contains("not a dictionary"));
}

TEST_F(PropertyListTest, OversizedFileIsRefused)
{
    QFile file(path("huge.plist"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over, because a file of exactly the maximum size is still accepted. resize sets the
    // length without the test having to write 64 MiB.
    ASSERT_TRUE(file.resize(PropertyList::maximumFileSize + 1));
    file.close();
    QString error;
    EXPECT_EQ(PropertyList::read(file.fileName(), &error), std::nullopt);
    EXPECT_TRUE(error.contains("too large"));
}

// Random damage to both forms must never do more than fail.
// The parser aborts the process on such strings, so they must never reach it.
TEST_F(PropertyListTest, StringsWithNulCharactersAreRefused)
{
    const QByteArray ascii = *PropertyList::toBinary(QVariantMap{{QStringLiteral("key"), QStringLiteral("value")}});
    // The letter outside ASCII makes the value be stored as UTF-16 with two bytes per character,
    // while the list above uses one byte per character.
    const QByteArray utf16 = *PropertyList::toBinary(QVariantMap{{QStringLiteral("key"), QString::fromUtf8("v\xc3\xa4lue")}});
    // Both lists must be readable before the damage, or the refusals below would prove nothing.
    ASSERT_TRUE(PropertyList::fromData(ascii).has_value());
    ASSERT_TRUE(PropertyList::fromData(utf16).has_value());
    const struct {
        const QByteArray& list;
        QByteArray found;
        int nulAt;
    } cases[] = {
        {ascii, "value", 1},
        {ascii, "key", 2},
        {utf16, QByteArray("\0v\0\xe4", 4), 1},
    };
    for (const auto& c : cases) {
        QByteArray damaged = c.list;
        const qsizetype at = damaged.indexOf(c.found);
        ASSERT_GE(at, 0) << c.found.toStdString();
        // Offset 1 in "value" gives "v", NUL, "lue". In the UTF-16 case offset 1 is the low byte
        // of "v", so the unit 0x0076 becomes 0x0000.
        damaged[at + c.nulAt] = 0;
        QString error;
        EXPECT_FALSE(PropertyList::fromData(damaged, &error).has_value()) << c.found.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST_F(PropertyListTest, RandomlyDamagedDataNeverCrashes)
{
    const QByteArray forms[] = {*PropertyList::toXml(sampleDictionary()),
                                *PropertyList::toBinary(sampleDictionary())};
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    // The seed is printed with a failure so that the same damage can be produced again.
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    for (const QByteArray& form : forms) {
        for (int round = 0; round < 400; ++round) {
            QByteArray damaged = form;
            // bounded(4) gives 0 to 3, so one to four bytes are overwritten.
            for (int flips = 1 + random.bounded(4); flips > 0; --flips)
                damaged[random.bounded(damaged.size())] = char(random.bounded(256));
            // The upper bound is exclusive, hence the + 1: of 1000 bytes, 500 to 1000 remain, so
            // some rounds keep the full length.
            damaged.truncate(random.bounded(damaged.size() / 2, damaged.size() + 1));
            // The result is ignored because some damage still leaves a valid list; coming back at
            // all is the test.
            PropertyList::fromData(damaged);
        }
    }
}

} // namespace
