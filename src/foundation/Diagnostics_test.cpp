/*
 * Runs the diagnostics against the real computer, so the tests check titles, order and structure
 * and leave the machine's own values alone. The XML form is parsed back with PropertyList instead
 * of being compared as text.
 */
#include "Diagnostics.h"
#include "PropertyList.h"

#include <gtest/gtest.h>

namespace {

TEST(DiagnosticsTest, InformationHasEndpointFrameworkAndFullProfileInOrder)
{
    const QStringList lines = Diagnostics::diagnosticInformation(QStringLiteral("https://tavrin.example.org")).split(u'\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "Endpoint: https://tavrin.example.org");
    // Ties the test to FFmpeg 5: another major version at run time fails here.
    EXPECT_TRUE(lines[1].startsWith("Media Library Version: FFmpeg 5.")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "Hardware:");

    const QString withoutEndpoint = Diagnostics::diagnosticInformation(std::nullopt);
    EXPECT_TRUE(withoutEndpoint.startsWith("Endpoint: (null)\n"));
    // Titles are printed even for sections without entries, so this holds on a machine with no
    // sound card or USB device.
    for (const char* title : {"\nNetwork:\n", "\nSoftware:\n", "\nAudio:\n", "\nMemory:\n", "\nUSB:\n"})
        EXPECT_TRUE(withoutEndpoint.contains(title)) << title;
}

TEST(DiagnosticsTest, HardwareOnlyProfileHasOneSection)
{
    const QString text = Diagnostics::systemProfileStringUseXmlUseOnlyHardwareDataTypes(false, true);
    EXPECT_TRUE(text.startsWith("Hardware:\n\n    Machine: "));
    EXPECT_FALSE(text.contains("Software:"));
}

TEST(DiagnosticsTest, XmlProfileIsAPropertyListOfDataTypes)
{
    const std::optional<QVariant> profile =
        PropertyList::fromData(Diagnostics::systemProfileStringUseXmlUseOnlyHardwareDataTypes(true, false).toUtf8());
    ASSERT_TRUE(profile);
    const QVariantList dataTypes = profile->toList();
    // One dictionary for each section of the full profile; adding or moving a section changes this
    // count or the positions below.
    ASSERT_EQ(dataTypes.size(), 6);
    EXPECT_EQ(dataTypes[0].toMap().value("_dataType"), "SPHardwareDataType");
    EXPECT_EQ(dataTypes[2].toMap().value("_dataType"), "SPSoftwareDataType");
    EXPECT_EQ(dataTypes[0].toMap().value("_items").toList().size(), 1);
}

} // namespace
