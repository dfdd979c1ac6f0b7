/*
 * Runs the address check over accepted and refused samples, parsed strictly so that QUrl does not
 * repair malformed text first.
 */
#include "WebAddress.h"

#include <gtest/gtest.h>

TEST(WebAddress, OnlyHttpAndHttpsWithAHostAreWebAddresses)
{
    for (const char* yes : {"https://media.example.org/watch/1", "http://127.0.0.1:8080/landing?a=1"})
        EXPECT_TRUE(WebAddress::isWebAddress(QUrl(QString::fromLatin1(yes), QUrl::StrictMode))) << yes;
    // Covers a missing host, a missing scheme and schemes other than the two accepted.
    for (const char* no : {"file:///etc/passwd", "javascript:alert(1)", "x-handler://run", "http:///nohost",
                           "HTTPS", "", "ftp://example.org/f", "/relative/path"})
        EXPECT_FALSE(WebAddress::isWebAddress(QUrl(QString::fromLatin1(no), QUrl::StrictMode))) << no;
}
