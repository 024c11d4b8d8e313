// The slide reader and the gzip reader in the process: damaged input of every length must be
// refused cleanly, never read beyond its end.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "blockdata.h"
#include "slide.h"
#include "slidesvg.h"
#include "slidemaker.h"
#include "testutil.h"

namespace {

// The two iterators inside the braces select the vector's range constructor. Zero bytes within the
// string are kept, which the slide records below depend on.
std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The whole file must parse first; without that, a refusal of its cuts would prove nothing, since
// a reader that refused everything would pass.
TEST(SlideReader, EveryCutOfARealSlideIsRefused) {
  for (const char* name : {"velisp-slide_dn.sld", "velisp-slide_kss.sld", "velisp-slide_kz.sld"}) {
    const std::string whole = testutil::ReadFile(testutil::ExamplesDir() + "/" + name);
    Slide slide;
    std::string problem;
    ASSERT_TRUE(ParseSlide((const unsigned char*)whole.data(), whole.size(), &slide, &problem))
        << name << ": " << problem;
    EXPECT_FALSE(slide.shapes.empty());
    // Lengths run from 0, the empty input, to one byte short of the whole file.
    for (size_t n = 0; n < whole.size(); ++n) {
      // A copy of exactly n bytes, so that a read past the end shows under the sanitizers.
      std::vector<unsigned char> cut(whole.begin(), whole.begin() + n);
      // Cleared on each pass, so a reason left by the previous cut cannot satisfy the check below.
      problem.clear();
      EXPECT_FALSE(ParseSlide(cut.data(), cut.size(), &slide, &problem)) << name << " " << n;
      EXPECT_FALSE(problem.empty()) << name << " " << n;
    }
  }
}

// Seeded random damage: the reader either refuses with a reason or gives shapes that draw.
// KORVANE_SKIP_FUZZ=1 skips it.
TEST(SlideReader, RandomDamageIsRefusedOrDrawn) {
  // Only the variable's presence counts: setting it to 0 skips the test as well.
  if (getenv("KORVANE_SKIP_FUZZ")) GTEST_SKIP() << "KORVANE_SKIP_FUZZ is set";
  // The fixed seed repeats the same damage on each run. One generator serves all three files, so
  // changing their order or the round count changes the damage that later rounds get.
  std::mt19937 random(20261221);
  size_t refused = 0, read = 0;
  for (const char* name : {"velisp-slide_dn.sld", "velisp-slide_kss.sld", "velisp-slide_kz.sld"}) {
    const std::string whole = testutil::ReadFile(testutil::ExamplesDir() + "/" + name);
    for (int round = 0; round < 3000; ++round) {
      std::vector<unsigned char> bytes(whole.begin(), whole.end());
      // Gives 1 to 4 overwrites. Two may hit the same position, and a new byte may equal the old
      // one.
      const int changes = 1 + (int)(random() % 4);
      for (int k = 0; k < changes; ++k) bytes[random() % bytes.size()] = (unsigned char)random();
      // About one round in four is also cut, to between 0 and size - 1 bytes. This comes after the
      // overwrites, whose modulo needs a non-empty vector.
      if (random() % 4 == 0) bytes.resize(random() % bytes.size());
      Slide slide;
      std::string problem;
      if (ParseSlide(bytes.data(), bytes.size(), &slide, &problem)) {
        ++read;
        const std::string svg = RenderSlideSvg(slide);
        EXPECT_NE(svg.find("</svg>"), std::string::npos);
      } else {
        ++refused;
        EXPECT_FALSE(problem.empty()) << name << " round " << round;
      }
    }
  }
  // The two totals show that both branches really ran; otherwise the loop could pass with one of
  // them untested.
  EXPECT_GT(refused, 0u);
  EXPECT_GT(read, 0u);  // damage inside coordinates still reads
}

// Inside this test plain Slide means the slidemaker builder, so the reader's own type has to be
// written ::Slide.
TEST(SlideReader, RecordStreamFaults) {
  using slidemaker::Slide;
  struct Case { const char* what; std::string bytes; const char* problem; };
  // Each case breaks one rule in a slide that is otherwise small and well formed. The header fills
  // bytes 0 to 30, so the first record is reported at byte 31. Raw strings carry an explicit
  // length of 6 because they begin with a zero byte, where a plain literal would end.
  const std::vector<Case> cases = {
      {"vector before colour", Slide(2, false, 10, 10, 1).Vector(1, 1, 2, 2).End(),
       "record 1 at byte 31: vector before the first new-colour record"},
      {"bytes after the end", Slide(2, false, 10, 10, 1).End() + "xx",
       "2 bytes follow the end-of-file record at byte 31"},
      {"no end record", Slide(2, false, 10, 10, 1).Colour(1).Bytes(),
       "the slide ends without an end-of-file record"},
      {"fill vertex alone", Slide(2, false, 10, 10, 1).Colour(1).Raw(std::string("\x00\xFD\x01\x00\x01\x00", 6)).End(),
       "solid fill vertex outside a fill's start and end records"},
      {"fill of two", Slide(2, false, 10, 10, 1).Colour(1).Fill({{1, 1}, {2, 2}}).End(),
       "has 2 vertices, not 3 to 10"},
      {"fill left open", Slide(2, false, 10, 10, 1).Colour(1).Raw(std::string("\x00\xFD\x03\x00\xFF\xFF", 6)).End(),
       "is not closed before a record of type FC"},
      {"level 3", [] { std::string s = Slide(2, false, 10, 10, 1).End(); s[18] = 3; return s; }(),
       "header: format level 3 is not 1 or 2"},
      {"type byte", [] { std::string s = Slide(2, false, 10, 10, 1).End(); s[17] = 0x57; return s; }(),
       "header: type byte is 57, not 56"},
  };
  for (const Case& c : cases) {
    const std::vector<unsigned char> bytes = Bytes(c.bytes);
    ::Slide slide;
    std::string problem;
    EXPECT_FALSE(ParseSlide(bytes.data(), bytes.size(), &slide, &problem)) << c.what;
    // A substring match, so a case may give just the telling part of the message and leave out its
    // position.
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
  }
}

TEST(SlideColours, PaletteLandmarks) {
  EXPECT_EQ(SlideColourRgb(1), "#ff0000");
  EXPECT_EQ(SlideColourRgb(5), "#0000ff");
  EXPECT_EQ(SlideColourRgb(7), "#ffffff");
  EXPECT_EQ(SlideColourRgb(10), "#ff0000");   // hue 0, full
  EXPECT_EQ(SlideColourRgb(11), "#ff8080");   // hue 0, half saturated
  EXPECT_EQ(SlideColourRgb(12), "#cc0000");   // a darker shade
  // From 10 upwards each ten indices move the hue by 15 degrees: (90 - 10) / 10 = 8 steps, and 8 *
  // 15 = 120.
  EXPECT_EQ(SlideColourRgb(90), "#00ff00");   // hue 120
  EXPECT_EQ(SlideColourRgb(170), "#0000ff");  // hue 240
  EXPECT_EQ(SlideColourRgb(255), "#ffffff");
}

TEST(SlideText, NamesAreSafeInXml) {
  EXPECT_EQ(XmlText("A<B>&\"C\""), "A&lt;B&gt;&amp;&quot;C&quot;");
  EXPECT_EQ(XmlText("\xC2\xB5m"), "\xC2\xB5m");        // UTF-8 stays
  // B2 and E5 do not form valid UTF-8 here, so each becomes a numeric reference. Byte 01 becomes a
  // question mark, as XML 1.0 forbids that character even as a reference.
  EXPECT_EQ(XmlText("\xB2\xE5\x01"), "&#xB2;&#xE5;?");  // a code page's bytes, a control
}

TEST(GzipData, WholeMembersPassAndDamageIsReported) {
  // A run of one letter packs into very few bytes, which keeps the loop over every cut short.
  const std::string text(5000, 'k');
  std::vector<unsigned char> gz;
  std::string problem;
  ASSERT_TRUE(DeflateGzip((const unsigned char*)text.data(), text.size(), "k.dxs", &gz, &problem));
  std::string out;
  uint64_t total = 0;
  // Output may arrive in several pieces, so the sink appends; returning true lets the reading go
  // on.
  auto sink = [&](const unsigned char* d, size_t n) { out.append((const char*)d, n); return true; };
  ASSERT_TRUE(InflateGzip(gz.data(), gz.size(), sink, &total, &problem)) << problem;
  EXPECT_EQ(out, text);
  EXPECT_EQ(total, text.size());

  // Two members one after another, as gzip writes and reads them.
  std::vector<unsigned char> two = gz;
  two.insert(two.end(), gz.begin(), gz.end());
  EXPECT_TRUE(InflateGzip(two.data(), two.size(), nullptr, &total, &problem)) << problem;
  // The total still held 5000 from the call before. Expecting 10000 and not 15000 shows that each
  // call counts afresh, even with no sink.
  EXPECT_EQ(total, 2 * text.size());

  std::vector<unsigned char> trailing = gz;
  trailing.push_back('x');
  EXPECT_FALSE(InflateGzip(trailing.data(), trailing.size(), nullptr, &total, &problem));
  EXPECT_NE(problem.find("1 bytes that are not gzip data follow"), std::string::npos) << problem;

  // Starts with empty input, which must be refused too and not taken for zero members.
  for (size_t n = 0; n < gz.size(); ++n) {
    std::vector<unsigned char> cut(gz.begin(), gz.begin() + n);
    EXPECT_FALSE(InflateGzip(cut.data(), cut.size(), nullptr, &total, &problem)) << n;
  }

  const std::vector<unsigned char> member = MakeBlockMember(gz);
  EXPECT_TRUE(CheckBlockPrefix(member.data(), member.size(), &problem)) << problem;
  // One missing byte is enough for refusal, so the check depends on the size passed in and not
  // just on the leading bytes.
  EXPECT_FALSE(CheckBlockPrefix(member.data(), member.size() - 1, &problem));
  EXPECT_FALSE(CheckBlockPrefix(member.data(), 7, &problem));
}

}  // namespace
