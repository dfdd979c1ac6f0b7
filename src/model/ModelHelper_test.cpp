/*
 * Checks that the shared helper answers the same presentation and settings on repeated reads until
 * a setter replaces them.
 */
#include "ModelHelper.h"

#include <gtest/gtest.h>

TEST(ModelHelper, KeepsOneCurrentPresentationAndSettingsUntilReplaced)
{
    ModelHelper& helper = ModelHelper::sharedHelper();
    EXPECT_EQ(&helper, &ModelHelper::sharedHelper());

    // The helper lives as long as the process, so this takes whichever presentation is current and
    // does not assume a new one.
    const TavrinPresentationPtr current = helper.tavrinPresentation();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(helper.tavrinPresentation(), current);
    const TavrinPresentationPtr fresh = TavrinPresentation::create();
    helper.setTavrinPresentation(fresh);
    EXPECT_EQ(helper.tavrinPresentation(), fresh);
    // Null is not handed back: the next read fills the emptied slot.
    helper.setTavrinPresentation(nullptr);
    EXPECT_NE(helper.tavrinPresentation(), nullptr);

    const RecordingSettingsPtr settings = helper.recordingSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(helper.recordingSettings(), settings);
    const RecordingSettingsPtr replaced = RecordingSettings::create();
    helper.setRecordingSettings(replaced);
    EXPECT_EQ(helper.recordingSettings(), replaced);
}
