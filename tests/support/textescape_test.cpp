#include "textescape.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(EscapeControlBytes, ShowsControlsAndKeepsTheRest) {
  struct Case {
    std::string text, escaped, replaced;
  };
  const Case cases[] = {
      {"PLAIN-NAME_1", "PLAIN-NAME_1", "PLAIN-NAME_1"},
      {"", "", ""},
      // C0 controls, NUL and DEL; printable bytes (the backslash too) stay.
      {"A\x1b]0;x\x07", "A\\x1b]0;x\\x07", "A_]0;x_"},
      {std::string("N\0L\n\r\t\x7f", 7), "N\\x00L\\x0a\\x0d\\x09\\x7f", "N_L____"},
      {"a\\x1b", "a\\x1b", "a\\x1b"},
      // UTF-8 text: letters stay, the C1 controls U+0080-U+009F go.
      {"Ums\xc3\xa4tze \xe2\x82\xac", "Ums\xc3\xa4tze \xe2\x82\xac", "Ums\xc3\xa4tze \xe2\x82\xac"},
      {"C\xc2\x9b" "2J\xc2\x80\xc2\xa0", "C\\xc2\\x9b2J\\xc2\\x80\xc2\xa0", "C_2J_\xc2\xa0"},
      // Not UTF-8 (a code page's letters): every byte from 0x80 up stays, 0x9B included.
      {"CAF\xc9 \x9b\x80", "CAF\xc9 \x9b\x80", "CAF\xc9 \x9b\x80"},
      {"\xc2\x9b\xff", "\xc2\x9b\xff", "\xc2\x9b\xff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControlBytes(c.text), c.escaped) << testing::PrintToString(c.text);
    EXPECT_EQ(ReplaceControlBytes(c.text, '_'), c.replaced) << testing::PrintToString(c.text);
  }
}

TEST(IsUtf8, WellFormedOnly) {
  for (const char* good : {"", "ascii", "\xc2\xb5", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xed\x9f\xbf"})
    EXPECT_TRUE(IsUtf8(good)) << testing::PrintToString(good);
  for (const char* bad : {"\x80", "\xc2", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80",
                          "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "\xe2\x82"})
    EXPECT_FALSE(IsUtf8(bad)) << testing::PrintToString(bad);
}

}  // namespace
