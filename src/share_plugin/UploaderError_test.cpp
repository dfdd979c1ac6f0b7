/*
 * Checks how errors from the uploader service turn into the plug-in's own, and what makes two
 * errors equal. The first two tests call the converters and compare what lands in the
 * out-parameter. The last two look at the errors themselves: their domains, codes, texts and
 * recovery entries. No service runs here; plain values go in and come out.
 */
#include "LoginError.h"
#include "PresentationError.h"
#include "TavrinErrorEquality.h"
#include "UploaderError.h"

#include <gtest/gtest.h>

using namespace VorleskTavrin;

TEST(UploaderError, ServiceCodesBecomeThePluginsErrors)
{
    // Several codes may share one result: 8 and 12 both give the invalid access level error, and
    // 14, 30002 and 30003 all end as uploaderExceptionReachedError.
    const struct {
        qint64 given;
        TavrinError expected;
    } cases[] = {
        {30004, UploaderError::uploaderSSLCertificateError()},
        {1, LoginError::loginUnsupportedClientVersionError()},
        {12, LoginError::loginInvalidAccessLevelError()},
        {8, LoginError::loginInvalidAccessLevelError()},
        {6, LoginError::loginIncorrectUsernameOrPasswordError()},
        {30001, UploaderError::networkUnavailableError()},
        {2, PresentationError::uploadAuthInfoMissingError()},
        {13, LoginError::loginAccountLockedError()},
        {3, PresentationError::uploadFilesNotCopiedError()},
        {30002, UploaderError::uploaderExceptionReachedError()},
        {30003, UploaderError::uploaderExceptionReachedError()},
        {14, UploaderError::uploaderExceptionReachedError()},
    };
    for (const auto& c : cases) {
        // A fresh optional for each row, so a code that sets nothing cannot pass on the result of
        // the row before.
        std::optional<TavrinError> converted;
        UploaderError::convertUploaderError(TavrinError(QStringLiteral("any.domain"), c.given, {}), &converted);
        // Ends the test when nothing was set, because the next line dereferences the optional.
        ASSERT_TRUE(converted) << c.given;
        EXPECT_EQ(*converted, c.expected) << c.given;
    }
    // Filled beforehand to show that a missing service error leaves the out-parameter as it was
    // instead of clearing it.
    std::optional<TavrinError> untouched = LoginError::loginInvalidAuthInfoError();
    UploaderError::convertUploaderError(std::nullopt, &untouched);
    EXPECT_EQ(untouched, LoginError::loginInvalidAuthInfoError());
    // There is nothing to compare here: the call only has to return without writing through the
    // null pointer.
    UploaderError::convertUploaderError(UploaderError::networkUnavailableError(), nullptr);
}

TEST(UploaderError, ExceptionsMapToNetworkOrUnavailable)
{
    std::optional<TavrinError> error;
    UploaderError::handleUploaderException(UploaderError::Exception::PortTimeout, &error);
    EXPECT_EQ(error, UploaderError::networkUnavailableError());
    // The optional still holds the network error from the first call, so this also shows that an
    // earlier value is overwritten.
    UploaderError::handleUploaderException(UploaderError::Exception::Other, &error);
    EXPECT_EQ(error, UploaderError::uploaderUnavailableError());
}

TEST(UploaderError, EqualityIsDomainAndCodeOnly)
{
    // Has the domain and code of the incorrect password error but other texts, so a match proves
    // that the texts play no part.
    const TavrinError reworded = LoginError::errorWithCode(4, QStringLiteral("other"), QStringLiteral("words"));
    EXPECT_TRUE(isEqualToTavrinError(reworded, LoginError::loginIncorrectUsernameOrPasswordError()));
    EXPECT_FALSE(isEqualToTavrinError(LoginError::loginAccountLockedError(), UploaderError::errorWithCode(9, {}, {})));
    EXPECT_FALSE(isEqualToTavrinError(std::nullopt, UploaderError::uploaderUnavailableError()));
    // Were two domains the same string, errors of different classes with the same code would count
    // as equal.
    EXPECT_NE(QString::fromLatin1(LoginError::domain), QString::fromLatin1(UploaderError::domain));
    EXPECT_NE(QString::fromLatin1(UploaderError::domain), QString::fromLatin1(PresentationError::domain));
}

TEST(UploaderError, TextsAsShown)
{
    const TavrinError internal = UploaderError::uploaderUnavailableError();
    EXPECT_EQ(internal.localizedDescription(), QStringLiteral("Internal Error"));
    EXPECT_EQ(internal.localizedRecoverySuggestion(),
              QStringLiteral("Halvorn Tavrin has experienced an error.\nPlease contact your Halvorn Tavrin administrator."));
    const TavrinError email = LoginError::loginInvalidGuestEmailError();
    EXPECT_TRUE(email.userInfo().contains(QStringLiteral("NSLocalizedRecoverySuggestion")));
    EXPECT_EQ(email.localizedRecoverySuggestion(), QStringLiteral(""));
    EXPECT_EQ(PresentationError::presentationSubmitError().localizedRecoveryOptions(),
              QStringList{QStringLiteral("Restart Halvorn Tavrin")});
    // An error without recovery options leaves the key out of the dictionary altogether.
    EXPECT_FALSE(PresentationError::titleTooLong().userInfo().contains(QStringLiteral("NSLocalizedRecoveryOptions")));
    EXPECT_EQ(PresentationError::invalidFilePath().localizedDescription(),
              QStringLiteral("There was a problem submitting the presentation."));
}
