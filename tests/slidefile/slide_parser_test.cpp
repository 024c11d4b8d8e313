// SlideParser reads a record in place when it lies whole in the piece fed, and gathers it when a
// piece ends inside it: both ways must give the same verdict, problem, records and shapes, for
// sound slides and damaged ones, whatever the pieces' size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "slide.h"
#include "slidemaker.h"
#include "testutil.h"

namespace {

using slidemaker::Slide;

// Everything one parse yields, so that two parses can be compared as values. A field added here
// must also go into operator==, or a difference in it would pass unnoticed.
struct Reading {
  bool sound = false;
  std::string problem;
  size_t records = 0;
  std::vector<std::vector<int>> shapes;  // fill, colour, then x and y of each point
  bool operator==(const Reading& o) const {
    return sound == o.sound && problem == o.problem && records == o.records && shapes == o.shapes;
  }
};

// Feeds bytes to a fresh parser in steps of piece, which must be above zero or the loop would
// never advance. Empty bytes mean no Feed call at all, only Finish.
Reading Read(const std::string& bytes, size_t piece) {
  Reading r;
  SlideParser parser([&](const SlideShape& s) {
    std::vector<int> shape{s.fill, s.colour};
    // Flattens the points behind fill and colour, so a shape with 3 points becomes 2 + 3 * 2 = 8
    // numbers.
    for (int i = 0; i < s.count; ++i) shape.insert(shape.end(), {s.points[i].x, s.points[i].y});
    r.shapes.push_back(std::move(shape));
    return true;
  });
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  bool fed = true;
  // The last piece is clipped to what is left: 10 bytes in pieces of 4 go in as 4, 4 and 2. A
  // refused piece ends the loop.
  for (size_t at = 0; fed && at < bytes.size(); at += piece) fed = parser.Feed(data + at, std::min(piece, bytes.size() - at));
  // Finish runs only if every Feed succeeded; after a refusal, the problem and record count are
  // read as Feed left them.
  r.sound = fed && parser.Finish();
  r.problem = parser.problem();
  r.records = parser.records();
  return r;
}

TEST(SlideParser, EveryPieceSizeGivesWhatTheWholeSlideGives) {
  // Kept by name because the damaged cases below cut it short or add bytes to it.
  const std::string known = slidemaker::KnownSlide(2, false);
  struct Case {
    const char* name;
    std::string bytes;
    const char* problem;  // a part of the refusal; null for a sound slide
  } cases[] = {
      {"level 2, little-endian", known, nullptr},
      {"level 2, big-endian", slidemaker::KnownSlide(2, true), nullptr},
      {"level 1", slidemaker::KnownSlide(1, false), nullptr},
      {"many small records", slidemaker::LargeSlide(5000), nullptr},
      {"real slide dn", testutil::ReadExample("velisp-slide_dn.sld"), nullptr},
      {"real slide kss", testutil::ReadExample("velisp-slide_kss.sld"), nullptr},
      {"real slide kz", testutil::ReadExample("velisp-slide_kz.sld"), nullptr},
      {"cut inside the end record", known.substr(0, known.size() - 1), "ends without an end-of-file record"},
      {"cut inside a fill record", known.substr(0, known.size() - 5), "ends inside a solid fill record"},
      {"cut inside the header", known.substr(0, 20), "header"},
      {"bytes after the end", known + "xyz", "3 bytes follow the end-of-file record"},
      {"an unknown record", Slide(2, false, 10, 10, 1.0).Colour(1).Raw(std::string("\x01\xF0", 2)).End(),
       "unknown record type F0"},
      {"a fill never closed",
       Slide(2, false, 10, 10, 1.0).Colour(1).Raw(std::string("\x00\xFD\x03\x00\xFF\xFF", 6)).Vector(1, 2, 3, 4).End(),
       "is not closed"},
      {"a vector before any colour", Slide(2, false, 10, 10, 1.0).Vector(1, 2, 3, 4).End(), "before the first new-colour"},
  };
  for (const Case& c : cases) {
    // A piece longer than the slide makes a single Feed call, the reference for the split
    // readings.
    const Reading whole = Read(c.bytes, c.bytes.size() + 1);
    // The reference is checked against the table first, since equal readings alone could be
    // equally wrong.
    EXPECT_EQ(whole.sound, c.problem == nullptr) << c.name << ": " << whole.problem;
    if (c.problem) EXPECT_NE(whole.problem.find(c.problem), std::string::npos) << c.name << ": " << whole.problem;
    else EXPECT_FALSE(whole.shapes.empty()) << c.name;
    // One-byte pieces split every record longer than a byte; larger sizes move the breaks to other
    // offsets.
    for (size_t piece = 1; piece <= 64; ++piece) {
      const Reading pieces = Read(c.bytes, piece);
      // ASSERT ends the whole test at the first mismatch, so later sizes and cases are not run.
      ASSERT_TRUE(pieces == whole) << c.name << ", pieces of " << piece << ": \"" << pieces.problem << "\", "
                                   << pieces.shapes.size() << " shapes; whole: \"" << whole.problem << "\", "
                                   << whole.shapes.size() << " shapes";
    }
  }
}

}  // namespace
