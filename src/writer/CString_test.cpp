/*
 * Checks conversion, formatting and comparison of the string classes, and above all who owns the
 * buffers from GetBuffer. Text goes in as UTF-8 or 16-bit units and is compared through toUtf8 or
 * a handed-out copy. Nearly every GetBuffer is paired with a ReleaseBuffer; the test of the
 * destructor's warning leaves it out on purpose.
 */
#include "CString.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CString, TextsCompareWithCaseAndFormat)
{
    EXPECT_NE(CString("abc").CompareNoCase(CString("ABC")), 0);
    EXPECT_EQ(CString("abc").CompareNoCase(CString("abc")), 0);
    EXPECT_EQ(CString("abc").CompareNoCase(CString("abd")), -1);
    CString text;
    EXPECT_TRUE(text.IsEmpty());
    text.Format("%s-%03d", "take", 7);
    EXPECT_EQ(text.toUtf8(), "take-007");
    // "take-007" has 8 units, and the appended mark makes 9.
    text += CString("!");
    EXPECT_EQ(text.GetLength(), 9);
    text.Empty();
    EXPECT_TRUE(text.IsEmpty());
}

TEST(CString, EightBitCopiesTurnNonAsciiIntoQuestionMarks)
{
    // The literal is split because the 'e' would otherwise be read as a further hex digit of \x9F.
    CStringA text("Gr\xC3\xBC\xC3\x9F"
                  "e \xF0\x9F\x8E\xA5");
    // Six units for the letters and the space, and two for the camera sign, a surrogate pair that
    // turns into a single '?' below.
    EXPECT_EQ(text.GetLength(), 8);
    EXPECT_STREQ(text.GetBuffer(), "Gr??e ?");
    text.ReleaseBuffer();
    text += 'x';
    text += '\0';
    text += " end";
    EXPECT_STREQ(text.GetBuffer(), "Gr??e ?x end");
    text.ReleaseBuffer();
    EXPECT_EQ(text.toUtf8(), "Gr\xC3\xBC\xC3\x9F"
                             "e \xF0\x9F\x8E\xA5x end");
}

TEST(CString, SixteenBitCopiesAreTheirOwn)
{
    const unsigned short units[] = { 'a', 0x00FC, 'b', 0 };
    CString text(units);
    EXPECT_EQ(text.GetLength(), 3);
    unsigned short* copy = text.GetBuffer(2);
    EXPECT_EQ(copy[0], 'a');
    EXPECT_EQ(copy[1], 0x00FC);
    // The change stays in the copy, and the 0 passed to ReleaseBuffer does not shorten the text.
    copy[0] = 'z';
    text.ReleaseBuffer(0);
    EXPECT_EQ(text.toUtf8(), "a\xC3\xBC"
                             "b");
}

TEST(CString, CopiesStillOutAtDestructionAreFreedWithAWarning)
{
    ::testing::internal::CaptureStdout();
    {
        CString text("abc");
        text.GetBuffer();
    }
    {
        // One line is expected here, since only the 8-bit buffer is out and the base class has
        // none to report.
        CStringA text("abc");
        text.GetBuffer();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "*** Warning: CString m_pUnicodeBuffer not released! Releasing in destructor\n"
              "*** Warning: CStringA buffer not released! Releasing in destructor\n");
}

// Each object frees only the copy it handed out itself, whichever way the
// text travelled; AddressSanitizer reports a copy freed twice or leaked.
TEST(CString, CopiesAndMovesTakeTheTextButNotTheBufferHandedOut)
{
    CStringA original("take one");
    char* handedOut = original.GetBuffer();
    CStringA copied(original);
    CStringA assigned;
    assigned = original;
    CStringA selfAssigned("self");
    selfAssigned.GetBuffer();
    // Assigning to itself while a copy is out must keep both the text and the buffer, which is
    // released further down.
    selfAssigned = *&selfAssigned;
    EXPECT_STREQ(copied.GetBuffer(), "take one");
    EXPECT_STREQ(assigned.GetBuffer(), "take one");
    copied.ReleaseBuffer();
    assigned.ReleaseBuffer();
    // Releasing the buffers of the two copies must leave the original's buffer readable.
    EXPECT_STREQ(handedOut, "take one");

    CStringA moved(std::move(copied));
    CStringA moveAssigned;
    moveAssigned = std::move(assigned);
    EXPECT_EQ(moved.toUtf8(), "take one");
    EXPECT_EQ(moveAssigned.toUtf8(), "take one");
    original.ReleaseBuffer();
    selfAssigned.ReleaseBuffer();
    EXPECT_EQ(selfAssigned.toUtf8(), "self");

    CString wide("wide");
    unsigned short* wideOut = wide.GetBuffer();
    CString wideCopy(wide);
    CString wideAssigned;
    wideAssigned = wide;
    CString wideMoved(std::move(wideCopy));
    // The target of the move has a buffer of its own out; the assignment must leave it in place
    // for the release at the end.
    wideAssigned.GetBuffer();
    wideAssigned = std::move(wideMoved);
    EXPECT_EQ(wideOut[0], 'w');
    EXPECT_EQ(wideAssigned.toUtf8(), "wide");
    wide.ReleaseBuffer();
    wideAssigned.ReleaseBuffer();
}

} // namespace
