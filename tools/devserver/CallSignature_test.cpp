/*
 * Pins down the exact text that is signed, the cases in which a signature must be refused, and the
 * url encoding that the signed text depends on.
 */
#include "CallSignature.h"
#include "UrlEncoding.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using devserver::CallSignature;

namespace {

std::string sha1(const std::string& text) {
  return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha1)
      .toHex()
      .toStdString();
}

}  // namespace

TEST(CallSignature, SignsSortedNamesWithEncodedValues) {
  const std::map<std::string, std::string> parameters = {
      {"method", "M"}, {"apiKey", "k"}, {"b", "x y"}, {"Zeta", "z"}};
  // The map sorts by byte value, so upper-case "Zeta" comes before "apiKey", and the space in "x
  // y" is signed as %20.
  EXPECT_EQ(CallSignature::compute("secret", parameters), sha1("secretZetazapiKeykbx%20ymethodM"));
}

TEST(CallSignature, VerifiesOnlyTheMatchingSignature) {
  std::map<std::string, std::string> parameters = {{"method", "Tavrin.Info.Alive"}, {"apiKey", "k"}};
  EXPECT_FALSE(CallSignature::verify("secret", parameters)) << "no signature at all";
  parameters["callSignature"] = CallSignature::compute("secret", parameters);
  EXPECT_TRUE(CallSignature::verify("secret", parameters));
  EXPECT_FALSE(CallSignature::verify("other secret", parameters));
  // The signature was made for "k", so changing a signed value afterwards must break it.
  parameters["apiKey"] = "changed";
  EXPECT_FALSE(CallSignature::verify("secret", parameters));
}

TEST(UrlEncoding, KeepsOnlyLettersDigitsAndThreeMarks) {
  EXPECT_EQ(devserver::urlEncode("aZ09-._~ +/\n\xc3\xa9"), "aZ09-._%7E%20%2B%2F%0A%C3%A9");
  // "%zz" is not hexadecimal and "%4" is cut short, so both stay as they stand.
  EXPECT_EQ(devserver::urlDecode("a%20b%2Bc%zz%4"), "a b+c%zz%4");
}
