// Text from outside in a report: what a terminal is handed, whatever the bytes.
// Test label: port
#include "platform/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace trivelox::platform {
namespace {

TEST(Printable, ControlBytesAndBytesThatAreNotUtf8AreShownAsEscapes) {
  const struct {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain", "good.trace", "good.trace"},
      {"UTF-8 of two, three and four bytes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"Latin-1", "Deb\xE9ian", "Deb\\xE9ian"},
      {"a terminal's escape", "\x1B[2J\r\n\t", "\\x1B[2J\\x0D\\x0A\\x09"},
      {"NUL and DEL", std::string("a\0b\x7F", 4), "a\\x00b\\x7F"},
      {"C1 controls in UTF-8",
       "\xC2\x9B"
       "1m\xC2\xA0",
       "\\xC2\\x9B1m\xC2\xA0"},
      {"the ends of the control ranges", "\x1F \x7E\xC2\x80\xC2\x9F\xC2\xA0",
       "\\x1F ~\\xC2\\x80\\xC2\\x9F\xC2\xA0"},
      {"a lone continuation byte", "\x80z", "\\x80z"},
      {"overlong", "\xC0\xAF\xE0\x80\xAF", "\\xC0\\xAF\\xE0\\x80\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"cut short at the end", "ok\xE2\x82", "ok\\xE2\\x82"},
      {"a backslash stays", "C:\\trace", "C:\\trace"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printable(c.text), c.shown) << c.what;
  }
}

}  // namespace
}  // namespace trivelox::platform
