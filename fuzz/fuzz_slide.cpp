// Fuzz target: the slide reader and the SVG drawing on arbitrary bytes. Besides crashes, hangs
// and leaks, it checks that the reader gives the same verdict, problem and shapes whatever
// pieces the bytes come in (whole, one byte at a time, or cut where the input's first byte
// says), that every shape it hands on is one the format allows, and that a sound slide draws,
// alone and in a sheet's cell, into a complete picture with one element a shape and no number
// that is not finite.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "slide.h"
#include "picture.h"
#include "slidesvg.h"

namespace {

// What one reading gave: its verdict, and the shapes as a count and a hash of every field.
struct Reading {
  bool sound = false;
  std::string problem;
  size_t records = 0;
  size_t shapes = 0;
  uint64_t hash = 1469598103934665603ull;
  void Add(const SlideShape& s) {
    ++shapes;
    Mix((uint64_t)s.fill << 40 | (uint64_t)s.colour << 8 | (uint64_t)s.count);
    for (int k = 0; k < s.count; ++k) Mix((uint64_t)(uint32_t)s.points[k].x << 32 | (uint32_t)s.points[k].y);
  }
  void Mix(uint64_t v) { hash = (hash ^ v) * 1099511628211ull; }
};

// Reads the bytes in pieces of `piece` bytes (0: all at once); keeps the shapes when asked.
Reading Read(const unsigned char* data, size_t size, size_t piece, std::vector<SlideShape>* keep,
             SlideHeader* header) {
  Reading r;
  SlideParser parser([&](const SlideShape& shape) {
    r.Add(shape);
    if (keep != nullptr) keep->push_back(shape);
    return true;
  });
  FeedInPieces(parser, data, size, piece);
  r.sound = parser.Finish();
  r.problem = parser.problem();
  r.records = parser.records();
  FUZZ_CHECK(parser.shapes() == r.shapes);
  if (header != nullptr && parser.header_read()) *header = parser.header();
  return r;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<SlideShape> shapes;
  SlideHeader header;
  const Reading whole = Read(data, size, 0, &shapes, &header);
  const size_t cut = size > 0 ? 1 + data[0] % 37 : 1;
  for (size_t piece : {(size_t)1, cut}) {
    const Reading pieces = Read(data, size, piece, nullptr, nullptr);
    FUZZ_CHECK(pieces.sound == whole.sound);
    FUZZ_CHECK(pieces.problem == whole.problem);
    FUZZ_CHECK(pieces.records == whole.records);
    FUZZ_CHECK(pieces.shapes == whole.shapes && pieces.hash == whole.hash);
  }
  FUZZ_CHECK(whole.sound || !whole.problem.empty());
  for (const SlideShape& s : shapes) {
    FUZZ_CHECK(s.colour >= 0 && s.colour <= 255);
    FUZZ_CHECK(s.fill ? s.count >= kMinFillVertices && s.count <= kMaxFillVertices : s.count == 2);
  }
  if (!whole.sound) return 0;

  // The compact store of the shapes gives them back as they were.
  Slide slide;
  slide.header = header;
  for (const SlideShape& s : shapes) slide.shapes.push_back(s);
  FUZZ_CHECK(slide.shapes.size() == shapes.size());
  size_t at = 0;
  slide.shapes.ForEach([&](const SlideShape& s) {
    const SlideShape& was = shapes[at++];
    FUZZ_CHECK(s.fill == was.fill && s.colour == was.colour && s.count == was.count);
    for (int k = 0; k < s.count; ++k)
      FUZZ_CHECK(s.points[k].x == was.points[k].x && s.points[k].y == was.points[k].y);
  });

  // A sound slide draws, alone and in a sheet's cell, into a whole document. The pieces are
  // checked as they come (each ends at an element's end), so no picture is held whole.
  struct Check {
    size_t pieces = 0, shapes = 0, groups = 0, group_ends = 0;
    std::string first, last;
  };
  auto checking = [](Check* c) {
    return [c](const char* text, size_t n) {
      const std::string piece(text, n);
      if (c->pieces++ == 0) c->first = piece.substr(0, 5);
      c->last = piece;
      c->shapes += Count(piece, "<line ") + Count(piece, "<polygon ");
      c->groups += Count(piece, "<g ");
      c->group_ends += Count(piece, "</g>");
      FUZZ_CHECK(piece.find("nan") == std::string::npos && piece.find("inf") == std::string::npos);
      return true;
    };
  };
  auto ends_whole = [](const Check& c) {
    return c.first == "<?xml" && c.last.size() >= 7 &&
           c.last.compare(c.last.size() - 7, 7, "</svg>\n") == 0;
  };
  Check alone;
  const Picture picture = DrawSlide(slide);
  FUZZ_CHECK(WritePictureSvg(picture, FitPicture(picture, 0, 0), checking(&alone)));
  FUZZ_CHECK(ends_whole(alone) && alone.shapes == shapes.size());

  // The cell's placement, not the drawing again, is what the sheet adds: small slides do.
  if (shapes.size() > 200) return 0;
  Check in_sheet;
  const Picture sheet =
      DrawSheet("fuzz & <sheet>", {SheetCell{"S", &slide}, SheetCell{"broken", nullptr}}, 4);
  FUZZ_CHECK(WritePictureSvg(sheet, FitPicture(sheet, 640, 0), checking(&in_sheet)));
  FUZZ_CHECK(ends_whole(in_sheet) && in_sheet.shapes == shapes.size());
  FUZZ_CHECK(in_sheet.groups == 3 && in_sheet.group_ends == 3);
  return 0;
}
