// Builds slide files byte by byte for the tests (libraries: libbuilder.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace slidemaker {

class Slide {
 public:
  // level 2 or 1; big: 2-byte fields most significant byte first.
  Slide(int level, bool big, int high_x, int high_y, double aspect) : big_(big) {
    bytes_.assign("AutoCAD Slide\r\n\x1a", 16);
    bytes_ += '\0';
    bytes_ += '\x56';
    bytes_ += (char)level;
    U16(high_x);
    U16(high_y);
    if (level == 2) {
      const uint32_t scaled = (uint32_t)(aspect * 10000000 + 0.5);
      for (int i = 0; i < 4; ++i) bytes_ += (char)(scaled >> (8 * i));
      U16(2);                                       // hardware fill
      bytes_ += big ? "\x12\x34" : "\x34\x12";      // test number
    } else {
      uint64_t bits;
      memcpy(&bits, &aspect, 8);
      for (int i = 0; i < 8; ++i) bytes_ += (char)(bits >> (8 * (big ? 7 - i : i)));
      U16(2);
      bytes_ += '\0';                               // filler
    }
  }
  Slide& Colour(int c) { U16(0xFF00 | c); return *this; }
  Slide& Vector(int x1, int y1, int x2, int y2) {
    U16(x1); U16(y1); U16(x2); U16(y2);
    return *this;
  }
  Slide& Offset(int dx1, int dy1, int dx2, int dy2) {
    U16(0xFB00 | (uint8_t)dx1);
    bytes_ += (char)dy1; bytes_ += (char)dx2; bytes_ += (char)dy2;
    return *this;
  }
  Slide& Common(int dx, int dy) {
    U16(0xFE00 | (uint8_t)dx);
    bytes_ += (char)dy;
    return *this;
  }
  Slide& Fill(const std::vector<std::pair<int, int>>& points) {
    U16(0xFD00); U16((int)points.size()); U16(0xFFFF);
    for (const auto& p : points) { U16(0xFD00); U16(p.first); U16(p.second); }
    U16(0xFD00); U16(0); U16(0xFFFF);
    return *this;
  }
  Slide& Raw(const std::string& bytes) { bytes_ += bytes; return *this; }
  std::string End() { U16(0xFC00); return bytes_; }
  const std::string& Bytes() const { return bytes_; }

 private:
  void U16(int v) {
    const char hi = (char)((v >> 8) & 0xFF), lo = (char)(v & 0xFF);
    if (big_) { bytes_ += hi; bytes_ += lo; } else { bytes_ += lo; bytes_ += hi; }
  }
  bool big_;
  std::string bytes_;
};

// A sound level-2 slide of at least `size` bytes, nearly all of it 3-byte common-endpoint
// vectors going up and down a step: many small records, as a slide can hold the most of.
inline std::string LargeSlide(size_t size) {
  Slide slide(2, false, 1023, 767, 1023.0 / 767);
  slide.Colour(7);
  while (slide.Bytes().size() + 2 < size) slide.Common(1, 1).Common(-1, -1);
  return slide.End();
}

// A slide whose shapes are known: 200 x 100 units with aspect 2, so y is only flipped.
inline std::string KnownSlide(int level, bool big) {
  return Slide(level, big, 200, 100, 2.0)
      .Colour(1)
      .Vector(10, 20, 110, 20)       // from point (10, 20) becomes the last point
      .Offset(5, 10, -10, 30)        // (15, 30) - (0, 50); last point (15, 30)
      .Colour(3)
      .Common(40, -5)                // (15, 30) - (55, 25)
      .Common(0, 50)                 // (55, 25) - (55, 75)
      .Colour(5)
      .Fill({{150, 10}, {190, 10}, {170, 60}})
      .End();
}

}  // namespace slidemaker
