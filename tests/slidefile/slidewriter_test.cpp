// SlideWriter: its bytes are those of the tests' independent slide maker, and SlideParser reads
// back every record kind it writes, fed in pieces.
#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "slide.h"
#include "slidemaker.h"
#include "slidewriter.h"

namespace {

// One shape as the reader hands it on, in a form that compares and prints.
struct Shape {
  bool fill;
  int colour;
  std::vector<std::pair<int, int>> points;
  // EXPECT_EQ on vectors of Shape needs this operator, and it finds the one below for its failure
  // messages.
  bool operator==(const Shape& o) const {
    return fill == o.fill && colour == o.colour && points == o.points;
  }
};

// GoogleTest finds this through the namespace of Shape, so the two must stay in the same one.
std::ostream& operator<<(std::ostream& os, const Shape& s) {
  os << (s.fill ? "fill" : "vector") << " colour " << s.colour << ":";
  for (const auto& p : s.points) os << " (" << p.first << "," << p.second << ")";
  return os;
}

// Parses the slide in pieces of `piece` bytes; the shapes in order, or a failure.
testing::AssertionResult ReadBack(const std::string& bytes, size_t piece, SlideHeader* header,
                                  std::vector<Shape>* shapes) {
  // The shapes are appended, so the caller must pass an empty vector. After a failure it still
  // holds those that were read before the problem, while the header stays untouched.
  SlideParser parser([&](const SlideShape& s) {
    Shape shape{s.fill, s.colour, {}};
    for (int i = 0; i < s.count; ++i) shape.points.push_back({s.points[i].x, s.points[i].y});
    shapes->push_back(shape);
    return true;
  });
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  // The last piece may be shorter: 20 bytes in pieces of 7 are fed as 7, 7 and 6. A piece of 0
  // would never advance.
  for (size_t at = 0; at < bytes.size(); at += piece)
    parser.Feed(data + at, std::min(piece, bytes.size() - at));
  if (!parser.Finish()) return testing::AssertionFailure() << parser.problem();
  *header = parser.header();
  return testing::AssertionSuccess();
}

TEST(SlideWriter, WritesTheBytesOfTheIndependentMaker) {
  // The maker's known slide: 200 x 100 units, aspect 2, hardware fill 2.
  SlideWriter w(200, 100, 2.0, 2);
  w.Colour(1);
  w.Vector(10, 20, 110, 20);
  // Both ends are offsets from the last point, here (10,20), so this draws (15,30) to (0,50) and
  // the start (15,30) becomes the last point. The two records after the colour change go on from
  // there to (55,25) and then (55,75).
  w.OffsetVector(5, 10, -10, 30);
  w.Colour(3);
  w.CommonEndpoint(40, -5);
  w.CommonEndpoint(0, 50);
  w.Colour(5);
  const SlidePoint triangle[] = {{150, 10}, {190, 10}, {170, 60}};
  ASSERT_TRUE(w.Fill(triangle, 3));
  EXPECT_EQ(w.End(), slidemaker::KnownSlide(2, false));
}

TEST(SlideWriter, FillOpeningRecordTakesTheCountWhereAsked) {
  const SlidePoint triangle[] = {{1, 2}, {3, 4}, {5, 6}};
  // The count 3 stands either in the third byte, the low byte of X, or in the first, the low byte
  // of the header word. The strings need their explicit length of 6, since a zero byte would end
  // them early.
  for (const auto& [where, opening] :
       {std::pair{SlideWriter::FillCount::kInX, std::string("\x00\xFD\x03\x00\xFF\xFF", 6)},
        std::pair{SlideWriter::FillCount::kInHeader, std::string("\x03\xFD\x00\x00\xFF\xFF", 6)}}) {
    SlideWriter w(10, 10, 1.0);
    // The size before the fill is the offset at which its opening record will start.
    const size_t header = w.size();
    ASSERT_TRUE(w.Fill(triangle, 3, where));
    const std::string bytes = w.End();
    EXPECT_EQ(bytes.substr(header, 6), opening);
    // The opening, three vertices, the closing and the end-of-file record.
    EXPECT_EQ(bytes.size(), header + 5 * 6 + 2);
  }
}

// The values sit at the edges of each record's range: 32767 for a coordinate, and -128 and 127 for
// the one-byte offsets. Reading them back shows that signs and limits survive.
TEST(SlideWriter, EveryRecordKindReadsBack) {
  SlideWriter w(1023, 767, 1024.0 / 768, 1);
  w.Colour(250);
  w.Vector(32767, 0, 0, 767);              // last point (32767, 0)
  w.Colour(2);
  // This moves the last point back to (500,400), from which the offsets below are counted.
  w.Vector(500, 400, 510, 420);            // last point (500, 400)
  w.OffsetVector(-128, 127, 100, -128);    // (372, 527) - (600, 272); last point (372, 527)
  w.CommonEndpoint(-1, -128);              // (372, 527) - (371, 399)
  w.CommonEndpoint(127, 0);                // (371, 399) - (498, 399)
  std::vector<SlidePoint> ten;
  // The vertices run (0,700), (100,699) and so on, all different, so a lost or swapped one shows.
  for (int i = 0; i < kMaxFillVertices; ++i) ten.push_back({i * 100, 700 - i});
  ASSERT_TRUE(w.Fill(ten.data(), (int)ten.size()));
  w.Colour(0);
  ASSERT_TRUE(w.Fill(ten.data(), 3, SlideWriter::FillCount::kInHeader));
  const std::string bytes = w.End();

  std::vector<std::pair<int, int>> ten_points;
  for (const SlidePoint& p : ten) ten_points.push_back({p.x, p.y});
  const std::vector<Shape> expected = {
      {false, 250, {{32767, 0}, {0, 767}}},
      {false, 2, {{500, 400}, {510, 420}}},
      {false, 2, {{372, 527}, {600, 272}}},
      {false, 2, {{372, 527}, {371, 399}}},
      {false, 2, {{371, 399}, {498, 399}}},
      {true, 2, ten_points},
      {true, 0, {ten_points.begin(), ten_points.begin() + 3}},
  };
  // The slide is fed whole, byte by byte, and in sevens, which cut the six-byte records at
  // shifting places, so the parser has to carry partial records from one call to the next.
  for (size_t piece : {bytes.size(), size_t{1}, size_t{7}}) {
    SlideHeader header;
    std::vector<Shape> shapes;
    ASSERT_TRUE(ReadBack(bytes, piece, &header, &shapes)) << "in pieces of " << piece;
    EXPECT_EQ(header.level, 2);
    EXPECT_FALSE(header.big_endian);
    EXPECT_EQ(header.high_x, 1023);
    EXPECT_EQ(header.high_y, 767);
    // 4/3 has no exact stored form, so it is compared within a tolerance.
    EXPECT_NEAR(header.aspect, 1024.0 / 768, 1e-7);
    EXPECT_EQ(header.hardware_fill, 1);
    EXPECT_EQ(shapes, expected) << "in pieces of " << piece;
  }
}

TEST(SlideWriter, RefusesAFillOfTooFewOrTooManyVertices) {
  // One point more than the maximum, so that even the largest count tried stays inside the array.
  const std::vector<SlidePoint> points(kMaxFillVertices + 1, SlidePoint{1, 1});
  for (int count : {0, kMinFillVertices - 1, kMaxFillVertices + 1}) {
    SlideWriter w(10, 10, 1.0);
    w.Colour(1);
    // Taken after the colour record, so the comparison shows that a refused fill writes nothing,
    // not even its opening record.
    const size_t before = w.size();
    EXPECT_FALSE(w.Fill(points.data(), count)) << count;
    EXPECT_EQ(w.size(), before) << count;
    // What was written stays a sound slide.
    SlideHeader header;
    std::vector<Shape> shapes;
    EXPECT_TRUE(ReadBack(w.End(), 64, &header, &shapes)) << count;
    EXPECT_TRUE(shapes.empty()) << count;
  }
}

}  // namespace
