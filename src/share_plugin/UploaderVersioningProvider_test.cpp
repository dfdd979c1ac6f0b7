// The interface-version check against the real uploader service.
#include "ShareFixture.h"
#include "UploaderError.h"
#include "UploaderProxy.h"
#include "UploaderVersioningProvider.h"

#include <gtest/gtest.h>

using namespace VorleskTavrin;

// Sets the version the service reports, case by case, around the supported "A": "B" sorts after
// it, "9" and the empty text before it.
TEST(UploaderVersioningProvider, TheServicesVersionDecides)
{
    ShareFixture fixture;
    UploaderProxy proxy(FilePaths::uploaderSocketPath());
    const UploaderVersioningProvider provider(proxy);
    const struct {
        const char* name;
        // An invalid QVariant means no version at all, which is told apart from an empty text.
        QVariant installed;
        std::optional<TavrinError> error;
    } cases[] = {
        {"A", QStringLiteral("A"), std::nullopt},
        {"B", QStringLiteral("B"), UploaderError::pluginFlexibleAPIOutOfDateError()},
        {"9", QStringLiteral("9"), UploaderError::desktopRecorderOutOfDateError()},
        {"empty", QStringLiteral(""), UploaderError::desktopRecorderOutOfDateError()},
        {"none installed", QVariant(), UploaderError::uploaderUnavailableError()},
    };
    for (const auto& c : cases) {
        ShareFixture::setFlexibleAPIVersion(c.installed);
        // Starts with an unrelated error, so the "A" case passes only if the call clears it.
        std::optional<TavrinError> error = UploaderError::networkUnavailableError();
        // A match is expected exactly when the case names no error.
        EXPECT_EQ(provider.flexibleAPIVersionsMatchReturningErrorSynchronous(&error), !c.error) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    fixture.stopService();
    std::optional<TavrinError> error;
    EXPECT_FALSE(provider.flexibleAPIVersionsMatchReturningErrorSynchronous(&error));
    EXPECT_EQ(error, UploaderError::uploaderUnavailableError()) << "a stopped service gives no answer";
}
