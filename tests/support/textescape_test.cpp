// Control bytes escaped for the terminal, and texts of unknown encoding read as UTF-8 with a
// Latin-1 reading of stray bytes.
#include "textescape.h"

#include <string>

#include <gtest/gtest.h>

#include "utf8.h"

namespace {

struct EscapeCase {
  const char* name;
  std::string text;
  std::string shown;
};
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

// Escapes are spelled out as backslash, x and two digits. The bytes C2 9B form the control U+009B
// in valid UTF-8 and are both escaped, while a bare 9B beside E9 makes the text invalid UTF-8 and
// stays. Literals are split before "2J" because a hex escape would swallow the 2, and the text
// with a NUL needs an explicit length.
const EscapeCase kEscapeCases[] = {
    {"PlainAscii", "SLIDE-1 a_b.c \\ back", "SLIDE-1 a_b.c \\ back"},
    {"Empty", "", ""},
    {"EscapeSequenceThatRetitlesTheTerminal", "\x1b]0;owned\x07NAME", "\\x1b]0;owned\\x07NAME"},
    {"LineFeedAndCarriageReturnCannotForgeALine", "A\nslbtool: B\r", "A\\x0aslbtool: B\\x0d"},
    {"TabAndNul", std::string("a\tb\0c", 5), "a\\x09b\\x00c"},
    {"Delete", "x\x7fy", "x\\x7fy"},
    {"Utf8LettersKept", "Ums\xc3\xa4tze \xe2\x80\x94 \xe2\x82\xac \xf0\x9f\x98\x80",
     "Ums\xc3\xa4tze \xe2\x80\x94 \xe2\x82\xac \xf0\x9f\x98\x80"},
    {"Utf8C1ControlEscaped", "a\xc2\x9b" "2Jb", "a\\xc2\\x9b2Jb"},
    // In a text of an old code page, bytes from 0x80 up are letters.
    {"OldCodePageBytesKept", "caf\xe9 \x9b", "caf\xe9 \x9b"},
    {"ControlsEscapedInAnOldCodePageToo", "caf\xe9\x1b[2J", "caf\xe9\\x1b[2J"},
};

class EscapeControlBytesTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControlBytesTest, ShowsControlBytesEscapedAndKeepsTheRest) {
  EXPECT_EQ(EscapeControlBytes(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, EscapeControlBytesTest, testing::ValuesIn(kEscapeCases),
                         [](const testing::TestParamInfo<EscapeCase>& i) { return std::string(i.param.name); });

TEST(EscapeControlBytes, NoByteBelowSpaceOrDeleteIsLeftInAnyOutput) {
  for (int c = 0; c < 256; ++c) {
    // The second text puts the byte after C2, which forms a two-byte character for 80 to BF and a
    // broken sequence otherwise, so both readings are covered.
    for (const std::string& text : {std::string(1, (char)c), std::string("\xc2") + (char)c}) {
      for (unsigned char out : EscapeControlBytes(text)) EXPECT_TRUE(out >= 0x20 && out != 0x7F) << c;
    }
  }
}

TEST(ReplaceControlBytes, PutsOneCharacterForEachControl) {
  struct Case {
    std::string text, replaced;
  };
  // U+00A0 follows directly after the C1 range and is no control, so its two bytes stay.
  const Case cases[] = {
      {"PLAIN", "PLAIN"},
      {std::string("N\0L\n\r\t\x7f", 7), "N_L____"},
      {"C\xc2\x9b" "2J\xc2\x80\xc2\xa0", "C_2J_\xc2\xa0"},  // a C1 control is two bytes, one '_'
      {"CAF\xc9 \x9b\x80", "CAF\xc9 \x9b\x80"},              // not UTF-8: high bytes stay
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceControlBytes(c.text, '_'), c.replaced) << testing::PrintToString(c.text);
}

TEST(IsUtf8, WellFormedOnly) {
  // The last one is U+D7FF, the highest code before the surrogates; ED A0 80 below is the first
  // surrogate.
  for (const char* good : {"", "ascii", "\xc2\xb5", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xed\x9f\xbf"})
    EXPECT_TRUE(IsUtf8(good)) << testing::PrintToString(good);
  for (const char* bad : {"\x80", "\xc2", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80",
                          "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "\xe2\x82"})
    EXPECT_FALSE(IsUtf8(bad)) << testing::PrintToString(bad);
}

TEST(Utf8, SequencesAreCheckedAndStrayBytesReadAsLatin1) {
  char32_t code = 0;
  EXPECT_EQ(Utf8SequenceAt("\xe2\x82\xac", 0, &code), 3u);
  EXPECT_EQ(code, U'\u20ac');
  EXPECT_EQ(Utf8SequenceAt("\xf0\x9f\x98\x80", 0, &code), 4u);
  EXPECT_EQ(code, U'\U0001F600');
  // Overlong, surrogate, past U+10FFFF, cut short, a lone continuation byte, ASCII.
  for (const char* bad : {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x82", "A"})
    EXPECT_EQ(Utf8SequenceAt(bad, 0), 0u) << bad;
  // E9 is followed by a space and so starts no sequence; it is read as U+00E9 and becomes C3 A9.
  // The valid euro sign passes unchanged.
  EXPECT_EQ(TextAsUtf8("caf\xe9 \xe2\x82\xac \xff"), "caf\xc3\xa9 \xe2\x82\xac \xc3\xbf");
  // Seven letters, a space, the euro sign and the stray FF make 10, from 13 bytes.
  EXPECT_EQ(TextCharacterCount("Ums\xc3\xa4tze \xe2\x82\xac\xff"), 10u);
  // Receives the bytes used, so a caller can step to the next character.
  size_t n = 0;
  EXPECT_EQ(TextCharacterAt("\xe9x", 0, &n), U'\u00e9');
  EXPECT_EQ(n, 1u);
}

}  // namespace
