/*
 * Runs string helpers on small inputs and checks the text, number or pointer they give back, and
 * in several tests also that bytes past the allowed end stay untouched. Many inputs sit in tables:
 * a row holds a label, the arguments and the expected result, ValuesIn turns it into one test, and
 * a TEST_P body reads it with GetParam. Rows are const, so a body copies a row's text into its own
 * writable buffer before a helper edits it. Plain TEST bodies cover size limits, returned pointers
 * and allocated buffers, and there a call may start from the state the previous one left.
 */
#include "strutil.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One call on a string: `op` gets the input in `str` and a second buffer `out`, both 256
// bytes with a canary tail, and returns the string to compare with `expected`.
struct InPlaceCase {
  // Doubles as the test name suffix, so it must be unique in the table and hold only letters,
  // digits and underscores; GoogleTest rejects other names.
  const char* name;
  // Its length also counts towards the room the test allows. Rows that build their result in `out`
  // mostly leave it empty, which makes the overrun check as tight as the result itself.
  std::string input;
  std::function<char*(char* str, char* out)> op;
  std::string expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would print the row as raw bytes.
void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.name; }

// Field indexes count from 0: in "a,,b" index 1 is the empty field, 2 is "b" and 3 gives "".
// ReplaceAll goes on after the text it put in: "aaaa" with "aa" to "a" has two matches and gives
// "aa", where a rescan would end at "a". ConcatList stops at a null pointer, so its calls end with
// one; in the self-copy row `s` is target and source, and the last piece must still read "x" after
// "x!" was built. TranslateChars keeps characters with no partner in a shorter target set: "elo"
// to "E" changes just the e of "hello".
const InPlaceCase kInPlaceCases[] = {
    {"Prepend", "world", [](char* s, char*) { return Prepend("hello ", s); }, "hello world"},
    {"PrependEmpty", "", [](char* s, char*) { return Prepend("", s); }, ""},
    {"AppendString", "ab", [](char* s, char*) { return AppendString(s, "cd"); }, "abcd"},
    {"Surround", "x", [](char* s, char*) { return Surround(s, "[", "]"); }, "[x]"},
    {"TruncateShorterUnchanged", "abc", [](char* s, char*) { return TruncateAt(s, 5); }, "abc"},
    {"TruncateCuts", "abcdef", [](char* s, char*) { return TruncateAt(s, 3); }, "abc"},
    {"TruncateToZero", "abc", [](char* s, char*) { return TruncateAt(s, 0); }, ""},
    {"TruncateNegativeUnchanged", "abc", [](char* s, char*) { return TruncateAt(s, -1); }, "abc"},
    {"DropLastMoreThanLength", "ab", [](char* s, char*) { return DropLast(s, 3); }, ""},
    {"DropLastOne", "abcd", [](char* s, char*) { return DropLast(s, 1); }, "abc"},
    {"DropLastNegativeUnchanged", "ab", [](char* s, char*) { return DropLast(s, -4); }, "ab"},
    {"TrimRightDropLast", "abc  ", [](char* s, char*) { return TrimRightDropLast(s, 1); }, "ab"},
    {"CollapseSpaces", "a  b   c d", [](char* s, char*) { return CollapseSpaces(s); }, "a b c d"},
    {"CollapseSpacesAtEnds", "  x  \t\t", [](char* s, char*) { return CollapseSpaces(s); },
     " x \t\t"},
    {"FieldEmptyBetweenDelimiters", "a,,b", [](char*, char* o) { return GetField(o, "a,,b", ",", 1); }, ""},
    {"FieldTwo", "", [](char*, char* o) { return GetField(o, "a,,b", ",", 2); }, "b"},
    {"FieldBeyondLast", "", [](char*, char* o) { return GetField(o, "a,,b", ",", 3); }, ""},
    {"FieldZero", "", [](char*, char* o) { return GetField(o, "a,,b", ",", 0); }, "a"},
    {"FieldNegative", "", [](char*, char* o) { return GetField(o, "a,b", ",", -1); }, ""},
    {"FieldDelimiterIsFirstCharacter", "", [](char*, char* o) { return GetField(o, "a;b", ";,", 1); }, "b"},
    {"FieldsAfterZero", "", [](char*, char* o) { return GetFieldsAfter(o, "a,b,c", ",", 0); }, "b,c"},
    {"FieldsAfterOne", "", [](char*, char* o) { return GetFieldsAfter(o, "a,b,c", ",", 1); }, "c"},
    {"FieldsAfterTooFewDelimiters", "", [](char*, char* o) { return GetFieldsAfter(o, "a,b,c", ",", 2); }, ""},
    {"LastFieldWithoutDelimiter", "", [](char*, char* o) { return LastField(o, "abc", "/"); }, "abc"},
    {"LastField", "", [](char*, char* o) { return LastField(o, "a/b/c", "/"); }, "c"},
    {"LastFieldAfterFinalDelimiter", "", [](char*, char* o) { return LastField(o, "a/b/", "/"); }, ""},
    {"PrefixWithoutDelimiter", "", [](char*, char* o) { return PrefixThroughLast(o, "abc", "/"); }, ""},
    {"PrefixThroughLast", "", [](char*, char* o) { return PrefixThroughLast(o, "a/b/c", "/"); }, "a/b/"},
    {"PrefixWithEmptyDelimiter", "", [](char*, char* o) { return PrefixThroughLast(o, "a/b", ""); }, ""},
    {"TrimRightSet", "abcxyx", [](char* s, char*) { return TrimRightSet(s, "xy"); }, "abc"},
    {"TrimRightSetEmpty", "", [](char* s, char*) { return TrimRightSet(s, "xy"); }, ""},
    {"TrimLeftSet", "xyxabcx", [](char* s, char*) { return TrimLeftSet(s, "xy"); }, "abcx"},
    {"TrimRight", "  a  ", [](char* s, char*) { return TrimRight(s); }, "  a"},
    {"TrimLeft", "  a  ", [](char* s, char*) { return TrimLeft(s); }, "a  "},
    {"Trim", "  a b  ", [](char* s, char*) { return Trim(s); }, "a b"},
    {"NormalizeSpaces", "  a   b  ", [](char* s, char*) { return NormalizeSpaces(s); }, "a b"},
    {"TrimCRLF", "ab\r\n\n\r", [](char* s, char*) { return TrimCRLF(s); }, "ab"},
    {"TrimCRLFKeepsInnerCR", "a\rb\n", [](char* s, char*) { return TrimCRLF(s); }, "a\rb"},
    {"AppendNewline", "a", [](char* s, char*) { return AppendNewline(s); }, "a\n"},
    {"PadLeft", "42", [](char* s, char*) { return PadLeft("0", s, 5); }, "00042"},
    {"PadLeftFillIsFirstCharacter", "x", [](char* s, char*) { return PadLeft("*-", s, 3); }, "**x"},
    {"PadLeftAtLength", "42", [](char* s, char*) { return PadLeft("0", s, 2); }, "42"},
    {"PadLeftBelowLength", "42", [](char* s, char*) { return PadLeft("0", s, 1); }, "42"},
    {"PadLeftNegativeWidth", "42", [](char* s, char*) { return PadLeft("0", s, -3); }, "42"},
    {"PadLeftEmptyFill", "42", [](char* s, char*) { return PadLeft("", s, 5); }, "42"},
    {"ReplaceAllDoesNotRescan", "aaaa", [](char* s, char*) { return ReplaceAll(s, "aa", "a"); }, "aa"},
    {"ReplaceAllLonger", "abcabc", [](char* s, char*) { return ReplaceAll(s, "b", "XYZ"); }, "aXYZcaXYZc"},
    {"ReplaceAllGrowsWithoutLooping", "aaa", [](char* s, char*) { return ReplaceAll(s, "a", "aa"); }, "aaaaaa"},
    {"ReplaceAllByNothing", "abab", [](char* s, char*) { return ReplaceAll(s, "ab", ""); }, ""},
    {"ReplaceAllEmptyPattern", "abc", [](char* s, char*) { return ReplaceAll(s, "", "x"); }, "abc"},
    {"ConcatList", "", [](char* s, char*) { return ConcatList(s, "a", "bc", "", "d", (char*)nullptr); }, "abcd"},
    {"ConcatListOntoItself", "x", [](char* s, char*) { return ConcatList(s, s, "!", s, (char*)nullptr); }, "x!x"},
    {"ConcatListNothing", "x", [](char* s, char*) { return ConcatList(s, (char*)nullptr); }, ""},
    {"ReplaceChar", "a.b.c", [](char* s, char*) { return ReplaceChar(s, '.', '/'); }, "a/b/c"},
    {"SubstituteChar", "a.b", [](char* s, char*) { return SubstituteChar(s, ".x", "/y"); }, "a/b"},
    {"TranslateChars", "hello", [](char* s, char*) { return TranslateChars(s, "lo", "01"); }, "he001"},
    {"TranslateCharsFirstPositionWins", "aa", [](char* s, char*) { return TranslateChars(s, "aa", "xy"); }, "xx"},
    {"TranslateCharsShortToSet", "hello", [](char* s, char*) { return TranslateChars(s, "elo", "E"); }, "hEllo"},
    {"MapChars", "abc", [](char* s, char*) { return MapChars(s, [](int c) { return c + 1; }); }, "bcd"},
    {"MapCharsPassesSignedChars", "a\xFF", [](char* s, char*) { return MapChars(s, [](int c) { return c < 0 ? '-' : c; }); }, "a-"},
    {"LowerCaseKeepsHighBytes", "AbC\xC9", [](char* s, char*) { return LowerCase(s); }, "abc\xC9"},
    {"UpperCase", "ab1\xE9", [](char* s, char*) { return UpperCase(s); }, "AB1\xE9"},
    {"Capitalize", "hELLO wORLD", [](char* s, char*) { return Capitalize(s); }, "Hello world"},
    {"CapitalizeEmpty", "", [](char* s, char*) { return Capitalize(s); }, ""},
    {"IndentLines", "a\nb\n", [](char* s, char*) { return IndentLines(s, 2); }, "a\n  b\n  "},
    {"IndentLinesNegative", "a\nb", [](char* s, char*) { return IndentLines(s, -1); }, "a\nb"},
    {"DropFirst", "abcdef", [](char* s, char*) { return DropFirst(s, 2); }, "cdef"},
    {"DropFirstAll", "abcdef", [](char* s, char*) { return DropFirst(s, 6); }, ""},
    {"DropFirstMore", "abc", [](char* s, char*) { return DropFirst(s, 10); }, ""},
};

class StringInPlace : public ::testing::TestWithParam<InPlaceCase> {};

// Besides the text, this checks where it lies. The result must start at the beginning of a buffer,
// so a helper that removes leading characters has to move the rest down: DropFirst by 2 on
// "abcdef" must leave "cdef" at str[0], and returning str + 2 would fail although the text
// matches.
TEST_P(StringInPlace, GivesTheExpectedTextWithinItsRoom) {
  const InPlaceCase& c = GetParam();
  char str[256], out[256];
  // The fill is not zero, so a helper that forgets the closing NUL yields text running on into the
  // fill, and the comparison fails. It is below 0x80, so it compares equal whether plain char is
  // signed or not.
  memset(str, 0x7E, sizeof str);
  memset(out, 0x7E, sizeof out);
  // The extra byte copies the NUL of c_str(); without it the helper would read on into the fill.
  memcpy(str, c.input.c_str(), c.input.size() + 1);
  char* result = c.op(str, out);
  // Must be an ASSERT: building a std::string from a null pointer below is undefined.
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result == str || result == out) << "the result is the caller's buffer";
  EXPECT_EQ(std::string(result), c.expected);
  // Nothing beyond the longer of input and result (and its NUL) was touched.
  const size_t room = std::max(c.input.size(), c.expected.size()) + 1;
  // PadLeft of "42" to width 5 has room = max(2, 5) + 1 = 6, so bytes 6 to 255 of both buffers
  // must still hold the fill. Changes below `room` go unnoticed here, also in the buffer that does
  // not hold the result.
  for (size_t i = room; i < sizeof str; ++i) {
    ASSERT_EQ(str[i], 0x7E) << "str overrun at " << i;
    ASSERT_EQ(out[i], 0x7E) << "out overrun at " << i;
  }
}

// The lambda makes the row name the test suffix in place of the default running index, so a single
// row can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(StringUtilities, StringInPlace, ::testing::ValuesIn(kInPlaceCases),
                         [](const ::testing::TestParamInfo<InPlaceCase>& i) { return i.param.name; });

struct IntCase {
  const char* name;
  // Wraps the whole call, so helpers with different parameter lists fit one table; it runs in the
  // test body and not while the table is built.
  std::function<int()> call;
  int expected;
};
void PrintTo(const IntCase& c, std::ostream* os) { *os << c.name; }

// Number parsing skips leading spaces and stops at the first non-digit: field 1 of "a; -17x;b" is
// " -17x" and gives -17. It does not search further into a field, so "x2" gives 0. A field past
// the end also gives 0, which a caller can't tell from a real zero.
const IntCase kIntCases[] = {
    {"FindSubstring", [] { return FindSubstring("abcabc", "ca"); }, 2},
    {"FindSubstringMissing", [] { return FindSubstring("abc", "x"); }, -1},
    {"FindSubstringEmptyPattern", [] { return FindSubstring("abc", ""); }, 0},
    {"CountChar", [] { return CountChar("a,b,,c", ','); }, 3},
    {"CountCharNone", [] { return CountChar("", ','); }, 0},
    {"GetFieldInt", [] { return GetFieldInt("1,22,333", ",", 1); }, 22},
    {"GetFieldIntNoNumber", [] { return GetFieldInt("1,x2,3", ",", 1); }, 0},
    {"GetFieldIntBeyondLast", [] { return GetFieldInt("1,2", ",", 5); }, 0},
    {"ScanFieldInt", [] { return ScanFieldInt("a; -17x;b", ";", 1); }, -17},
    {"ScanFieldIntNoNumber", [] { return ScanFieldInt("a;b", ";", 1); }, 0},
    {"StrEqual", [] { return StrEqual("abc", "abc"); }, 1},
    {"StrEqualDiffers", [] { return StrEqual("abc", "abd"); }, 0},
    {"StrEqualPrefix", [] { return StrEqual("ab", "abc"); }, 0},
};

class StringInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(StringInt, Answers) { EXPECT_EQ(GetParam().call(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(StringUtilities, StringInt, ::testing::ValuesIn(kIntCases),
                         [](const ::testing::TestParamInfo<IntCase>& i) { return i.param.name; });

// IsBlank changes its argument: it cuts trailing spaces and then answers whether nothing is left.
// Leading spaces stay when a word follows, so " a  " becomes " a". The arguments are arrays
// because a string literal must not be written to.
TEST(StringUtilities, IsBlankTrimsInPlace) {
  char blank[] = "   ";
  EXPECT_EQ(IsBlank(blank), 1);
  EXPECT_STREQ(blank, "");
  char word[] = " a  ";
  EXPECT_EQ(IsBlank(word), 0);
  EXPECT_STREQ(word, " a");
}

struct LineHeadsCase {
  const char* name;
  std::string text;
  std::string expected;
  // The number of characters removed, not the number of lines: an empty line has no first
  // character to lose and adds nothing.
  int count;
};
void PrintTo(const LineHeadsCase& c, std::ostream* os) { *os << c.name; }

// In "ab\n\ncd" the a and the c go, the empty line between them keeps its line feed, and the count
// is 2. A line of one character becomes empty but still counts, so "x" gives "" and 1.
const LineHeadsCase kLineHeadsCases[] = {
    {"EmptyLineInTheMiddle", "ab\n\ncd", "b\n\nd", 2},
    {"TrailingLineFeedSurvives", "ab\n", "b\n", 1},
    {"EmptyText", "", "", 0},
    {"SingleCharacter", "x", "", 1},
    {"OnlyLineFeeds", "\n\n", "\n\n", 0},
};

class StripLineHeadsTable : public ::testing::TestWithParam<LineHeadsCase> {};

TEST_P(StripLineHeadsTable, DropsTheFirstCharacterOfEachLine) {
  const LineHeadsCase& c = GetParam();
  // The helper edits in place, so it gets a writable copy; the vector holds just the text, and the
  // NUL has to be added by hand.
  std::vector<char> text(c.text.begin(), c.text.end());
  text.push_back('\0');
  EXPECT_EQ(StripLineHeads(text.data()), c.count);
  EXPECT_EQ(std::string(text.data()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(StringUtilities, StripLineHeadsTable, ::testing::ValuesIn(kLineHeadsCases),
                         [](const ::testing::TestParamInfo<LineHeadsCase>& i) { return i.param.name; });

struct ArgsCase {
  const char* name;
  // Index in argv of the argument that $1 stands for, so $n is argv[base + n - 1]. With base 1 the
  // program name is skipped and $1 is "alpha"; with base 0 it is argv[0].
  int base;
  std::vector<const char*> argv;
  std::string text;
  // Ends in two extra spaces in the rows where base lies inside argv, also when expansion aborts.
  // A base that is negative or at argc leaves the text as it was, with no spaces added.
  std::string expected;
};
void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }

// A reference takes all digits that follow: with eleven arguments $11 is "k", not $1 followed by
// "1", and $0001 equals $1. $0 expands to nothing. A number beyond the arguments, or a dollar with
// no digit after it, stops the work and leaves that text in place, so "$$1" stays unexpanded
// because its first dollar already aborts.
const ArgsCase kArgsCases[] = {
    {"Example", 1, {"prog", "alpha", "beta"}, "copy $2 to $1", "copy beta to alpha  "},
    {"OneArgument", 0, {"one"}, "$1", "one  "},
    {"MissingArgumentAborts", 0, {"one"}, "x $2 y", "x $2 y  "},
    {"DollarZeroVanishes", 0, {"one"}, "a$0b", "ab  "},
    {"DoubleDollarAborts", 0, {"one"}, "$$1", "$$1  "},
    {"DollarBeforeLetterAborts", 0, {"one"}, "$x", "$x  "},
    {"TrailingDollarAborts", 0, {"one"}, "cost 5$", "cost 5$  "},
    {"ReferencesBackToBack", 0, {"one"}, "$1$1", "oneone  "},
    {"LeadingZeros", 0, {"one"}, "$0001.", "one.  "},
    {"HugeNumberAborts", 0, {"one"}, "$99999999999999999999", "$99999999999999999999  "},
    {"MultiDigit", 0, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}, "$11$10", "kj  "},
    {"BaseAtArgcUnchanged", 1, {"prog"}, "$1", "$1"},
    {"NegativeBaseUnchanged", -1, {"prog"}, "$1", "$1"},
};

class SubstituteArgsTable : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(SubstituteArgsTable, ExpandsOrAborts) {
  const ArgsCase& c = GetParam();
  // Expansion can lengthen the text in place, so the buffer is far larger than the rows need.
  char text[256];
  memcpy(text, c.text.c_str(), c.text.size() + 1);
  SubstituteArgs(text, c.base, (int)c.argv.size(), c.argv.data());
  EXPECT_EQ(std::string(text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(StringUtilities, SubstituteArgsTable, ::testing::ValuesIn(kArgsCases),
                         [](const ::testing::TestParamInfo<ArgsCase>& i) { return i.param.name; });

// The size counts the NUL: 32 allows 31 characters, written to dst[0] to dst[30], with the NUL in
// dst[31]. That makes dst[32] the first byte that must keep its fill.
TEST(StringUtilities, CopyBoundedNeverWritesMoreThanSize) {
  const std::string forty(40, 'x');
  char dst[40];
  memset(dst, '#', sizeof dst);
  CopyBounded(dst, forty.c_str(), 32);
  EXPECT_EQ(std::string(dst), std::string(31, 'x'));
  EXPECT_EQ(dst[32], '#');
  // The longest source that still fits whole in 32 bytes; one character more would be cut.
  const std::string thirty_one(31, 'y');
  EXPECT_EQ(std::string(CopyBounded(dst, thirty_one.c_str(), 32)), thirty_one);
  // The refill is needed because dst[0] still holds 'y' from the copy before. Size 0 must write
  // nothing, not even a NUL.
  memset(dst, '#', sizeof dst);
  CopyBounded(dst, "abc", 0);
  EXPECT_EQ(dst[0], '#');
}

// Returning the NUL's address lets a caller continue writing there. Size 0 writes no NUL and
// returns dst itself, the same pointer as size 1, which does write one; just the bytes tell these
// two apart.
TEST(StringUtilities, CopyNReturnsTheNulItWrote) {
  char dst[8];
  memset(dst, '#', sizeof dst);
  EXPECT_EQ(CopyN(dst, "abc", 0), dst);
  EXPECT_EQ(dst[0], '#');
  EXPECT_EQ(CopyN(dst, "abc", 1), dst);
  EXPECT_EQ(dst[0], '\0');
  EXPECT_EQ(dst[1], '#');
  EXPECT_EQ(CopyN(dst, "abc", 8), dst + 3);
  EXPECT_STREQ(dst, "abc");
  memset(dst, '#', sizeof dst);
  // Size 4 leaves room for "abc" and the NUL in dst[3], so the returned pointer is dst + 3
  // although the source is longer.
  EXPECT_EQ(CopyN(dst, "abcdef", 4), dst + 3);
  EXPECT_STREQ(dst, "abc");
  EXPECT_EQ(dst[4], '#');
}

// The size is that of the whole destination, not the number of characters to add: "ab" with size 4
// has room for one more character and the NUL, giving "abx".
TEST(StringUtilities, AppendNStaysWithinSize) {
  char dst[8] = "ab";
  // Starts at 3 to keep the NUL in dst[2] that ends "ab".
  memset(dst + 3, '#', 5);
  EXPECT_EQ(AppendN(dst, "xyz", 4), dst);
  EXPECT_STREQ(dst, "abx");
  EXPECT_EQ(dst[4], '#');
  AppendN(dst, "xyz", 2);  // size below the length: nothing
  EXPECT_STREQ(dst, "abx");
  // Size 3 equals the length of "abx", so its NUL already lies outside the limit and nothing may
  // be added.
  AppendN(dst, "xyz", 3);
  EXPECT_STREQ(dst, "abx");
  EXPECT_EQ(dst[4], '#');
  AppendN(dst, "yz", 8);
  EXPECT_STREQ(dst, "abxyz");
  // A null destination comes back as null, and a null source leaves the destination alone.
  EXPECT_EQ(AppendN(nullptr, "x", 8), nullptr);
  EXPECT_EQ(AppendN(dst, nullptr, 8), dst);
  AppendN(dst, "q", 0);
  EXPECT_STREQ(dst, "abxyz");
}

// Both helpers take the address of the pointer, so they can store a new one there when the buffer
// is allocated or moves. The caller owns the result and releases it with free.
TEST(StringUtilities, AllocatedStrings) {
  char* s = NewEmptyString();
  EXPECT_STREQ(s, "");
  EXPECT_STREQ(AppendAlloc(&s, "abc"), "abc");
  EXPECT_STREQ(AppendAlloc(&s, "de"), "abcde");
  free(s);
  char* d = nullptr;
  // EXPECT_EQ takes its operands by reference, so d is compared after the call has set it.
  EXPECT_EQ(DupString(&d, "copy"), d);
  EXPECT_STREQ(d, "copy");
  free(d);
}

// In each row dir + name gives back the path and stem + ext gives back the name, because the slash
// stays with the directory and the final dot with the stem: "a.b.txt" splits into "a.b." and
// "txt".
struct PathCase {
  const char* path;
  const char* dir;
  const char* name;
  const char* stem;
  const char* ext;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.path; }

// The dot is looked for in the file name alone, so "dir.d/file" has no extension. A leading dot
// counts like any other: ".profile" becomes "." and "profile".
const PathCase kPathCases[] = {
    {"/usr/lib/a.b.txt", "/usr/lib/", "a.b.txt", "a.b.", "txt"},
    {"README", "", "README", "README", ""},
    {"dir.d/file", "dir.d/", "file", "file", ""},
    {"a/b.", "a/", "b.", "b.", ""},
    {"/x", "/", "x", "x", ""},
    {"lib/", "lib/", "", "", ""},
    {".profile", "", ".profile", ".", "profile"},
};

class PathSplit : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathSplit, GivesDirectoryNameStemAndExtension) {
  const PathCase& c = GetParam();
  char dir[128], name[128], stem[128], ext[128];
  EXPECT_EQ(SplitPath(c.path, dir, name), dir);
  EXPECT_STREQ(dir, c.dir);
  EXPECT_STREQ(name, c.name);
  // Works on the `name` that SplitPath has just filled in, so the two calls can't change places.
  EXPECT_EQ(SplitExtension(name, stem, ext), stem);
  EXPECT_STREQ(stem, c.stem);
  EXPECT_STREQ(ext, c.ext);
  // These take the full path and return a separate buffer each, which is freed below. They must
  // agree with the two split calls above.
  char* parts[] = {PathDirectory(c.path), PathFileName(c.path), PathStem(c.path),
                   PathExtension(c.path)};
  EXPECT_STREQ(parts[0], c.dir);
  EXPECT_STREQ(parts[1], c.name);
  EXPECT_STREQ(parts[2], c.stem);
  EXPECT_STREQ(parts[3], c.ext);
  for (char* p : parts) free(p);
}

// No name function here: paths contain slashes and dots, which test names don't allow, so the
// tests are numbered and PrintTo shows the path.
INSTANTIATE_TEST_SUITE_P(StringUtilities, PathSplit, ::testing::ValuesIn(kPathCases));

}  // namespace
