/*
 * Checks the form parser against bodies built by small helpers that take the line ending as a
 * parameter, so that one test can run in both styles. The cases cover whole forms, broken forms,
 * finding the boundary and reading a value before the body is complete.
 */
#include "MultipartForm.h"

#include <gtest/gtest.h>

using devserver::MultipartForm;

namespace {

const std::string boundary = "ZQENTERPRISE_MIME_200612081242";

std::string valuePart(const std::string& name, const std::string& value, const std::string& eol) {
  return "--" + boundary + eol + "Content-Disposition: form-data; name=\"" + name + "\"" + eol + eol +
         value + eol;
}

// The bytes are followed by CR LF whatever eol is, unlike in valuePart, which ends the value with
// eol.
std::string filePart(const std::string& name, const std::string& bytes, const std::string& eol) {
  return "--" + boundary + eol + "Content-Disposition: form-data; name=\"" + name +
         "\"; filename=\"" + name + "\"" + eol + "Content-Type: application/octet-stream" + eol +
         eol + bytes + "\r\n";
}

std::string closing(const std::string& eol) { return "--" + boundary + "--" + eol; }

}  // namespace

// The recorder's uploader ends lines with bare line feeds; other clients use
// CR LF. Values and bytes must come out exactly as sent in both.
TEST(MultipartForm, ReadsValuesAndBytesInBothLineEndings) {
  // The content starts like a delimiter but holds only five characters of the boundary, so the
  // parser must not stop there.
  std::string bytes = "\r\n--" + boundary.substr(0, 5);
  // The length 6 is given because the zero byte at the start would otherwise end the text. The
  // literal is in two pieces because the e of end would be read as another hex digit after ff.
  bytes += std::string("\0\xff" "end\n", 6);
  for (const std::string eol : {"\n", "\r\n"}) {
    const std::string body = valuePart("method", "Tavrin.File.AppendData", eol) +
                             valuePart("empty", "", eol) + filePart("fileData", bytes, eol) +
                             filePart("none", "", eol) + closing(eol);
    const auto parts = MultipartForm::parse(body, boundary);
    ASSERT_TRUE(parts.has_value()) << "line ending size " << eol.size();
    ASSERT_EQ(parts->size(), 4u);
    EXPECT_EQ((*parts)[0].name, "method");
    EXPECT_EQ((*parts)[0].content, "Tavrin.File.AppendData");
    EXPECT_FALSE((*parts)[0].isFile);
    EXPECT_EQ((*parts)[1].content, "");
    EXPECT_TRUE((*parts)[2].isFile);
    EXPECT_EQ((*parts)[2].content, bytes);
    EXPECT_EQ((*parts)[3].content, "");
  }
}

TEST(MultipartForm, RefusesBrokenForms) {
  const std::string good = valuePart("a", "b", "\n");
  // The bodies fail at different points: the first two lack the opening delimiter, the third has
  // no delimiter after its content, the fourth has a disposition without a name, and the fifth
  // stops before the empty line.
  const std::vector<std::string> broken = {
      "",
      "garbage" + good + closing("\n"),
      good,                                                        // never closed
      "--" + boundary + "\nContent-Disposition: form-data\n\nv\n" + closing("\n"),  // no name
      "--" + boundary + "\nContent-Disposition: form-data; name=\"a\"\n",           // headers cut
  };
  for (const std::string& body : broken) {
    EXPECT_FALSE(MultipartForm::parse(body, boundary).has_value()) << body;
  }
}

TEST(MultipartForm, FindsTheBoundaryInTheContentType) {
  EXPECT_EQ(MultipartForm::boundaryOf("multipart/form-data; boundary=" + boundary), boundary);
  EXPECT_EQ(MultipartForm::boundaryOf("Multipart/Form-Data; boundary=\"ab\"; charset=x"), "ab");
  EXPECT_FALSE(MultipartForm::boundaryOf("text/plain; boundary=ab").has_value());
  EXPECT_FALSE(MultipartForm::boundaryOf("multipart/form-data").has_value());
}

TEST(MultipartForm, PeeksAtAValueOnlyOnceItHasArrivedWhole) {
  const std::string body = valuePart("apiKey", "k", "\n") + valuePart("method", "Tavrin.Info.Alive", "\n");
  EXPECT_EQ(MultipartForm::peekValue(body, "method"), "Tavrin.Info.Alive");
  // One byte less removes the line feed that ends the last value, so it counts as not yet
  // complete.
  EXPECT_FALSE(MultipartForm::peekValue(body.substr(0, body.size() - 1), "method").has_value());
  EXPECT_EQ(MultipartForm::peekValue(valuePart("method", "M", "\r\n"), "method"), "M");
  EXPECT_FALSE(MultipartForm::peekValue(body, "offset").has_value());
}
