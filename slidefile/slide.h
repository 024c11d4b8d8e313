// Reading slide files (.sld): the header and the record stream, checked as they are read.
// The layout is described in slideformat.h.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "slideformat.h"

struct SlidePoint {
  int x = 0;
  int y = 0;
};

// One thing the slide draws, in file order: a vector (two points) or a solid fill (the
// polygon's vertices, 3 to 10), in a colour number of the host's palette. It holds its points
// itself, so shapes can be handed on one by one without allocating.
struct SlideShape {
  bool fill = false;
  int colour = 7;
  int count = 0;  // points in use
  SlidePoint points[kMaxFillVertices];
};

struct SlideHeader {
  int level = 0;
  bool big_endian = false;  // order of the 2-byte fields
  int high_x = 0;
  int high_y = 0;
  double aspect = 0;        // width / height of the screen in physical units
  int hardware_fill = 0;
  int header_size = 0;
};

// An aspect ratio a slide can mean: finite, and between 1:100 and 100:1.
bool PlausibleAspect(double aspect);

// A slide's shapes held compactly, in file order: a vector takes 10 bytes, a fill of n vertices
// 2 + 4n (twice that for the rare shape whose coordinates pass 16 bits), whatever the records
// that made it, so that a slide of small records takes a few times its size and no more.
class SlideShapes {
 public:
  void push_back(const SlideShape& shape);
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() {
    bytes_.clear();
    count_ = 0;
  }
  // Calls fn(const SlideShape&) for each shape, in order.
  template <class Fn>
  void ForEach(Fn fn) const {
    SlideShape shape;
    for (size_t at = 0; at < bytes_.size();) {
      at = Decode(at, &shape);
      fn(shape);
    }
  }

 private:
  size_t Decode(size_t at, SlideShape* shape) const;

  std::vector<unsigned char> bytes_;
  size_t count_ = 0;
};

struct Slide {
  SlideHeader header;
  SlideShapes shapes;
  size_t records = 0;       // records read, the end-of-file record included
};

// True when the bytes start with the slide id.
bool HasSlideId(const unsigned char* data, size_t size);

// Reads and checks the header. On failure *problem says what is wrong in one phrase.
bool ReadSlideHeader(const unsigned char* data, size_t size, SlideHeader* header,
                     std::string* problem);

// Checks a slide as its bytes arrive, in pieces of any size, and hands each shape to the sink
// as soon as it is complete, so that its memory does not depend on the slide's size. Feed the
// bytes in order, then call Finish. On failure problem() names the record and the byte offset
// where the slide goes wrong (or that the sink stopped it: then problem() is empty).
class SlideParser {
 public:
  // Receives each shape; returning false stops the parse.
  using ShapeSink = std::function<bool(const SlideShape&)>;

  explicit SlideParser(ShapeSink sink = nullptr) : sink_(std::move(sink)) {}

  // False once the slide is known to be unsound or the sink stopped; later calls do nothing.
  bool Feed(const unsigned char* data, size_t size);
  // The end of the bytes: true when the slide is sound and whole.
  bool Finish();

  bool failed() const { return failed_; }
  const std::string& problem() const { return problem_; }
  // Valid once header_read().
  const SlideHeader& header() const { return header_; }
  bool header_read() const { return header_read_; }
  size_t records() const { return records_; }
  size_t shapes() const { return shapes_; }

 private:
  bool Fail(size_t where, const std::string& what);
  bool TakeHeaderBytes(const unsigned char** data, size_t* size);
  // The byte count of the record whose first two bytes are at r, or 0 after a failure.
  size_t RecordSize(const unsigned char* r);
  // Reads the whole record at r.
  bool Record(const unsigned char* r);
  bool Draw(SlideShape& shape, const char* what);

  ShapeSink sink_;
  SlideHeader header_;
  bool header_read_ = false;
  bool failed_ = false;
  bool ended_ = false;
  std::string problem_;
  unsigned char head_[kSlideLevel1HeaderSize];  // the header as it comes in
  size_t head_have_ = 0;
  unsigned char rec_[8];  // the record being gathered
  size_t rec_have_ = 0;
  size_t rec_need_ = 0;   // 0 until its first two bytes tell its size
  size_t at_ = 0;         // file offset of the record being gathered
  size_t records_ = 0;
  size_t shapes_ = 0;
  size_t trailing_ = 0;   // bytes after the end-of-file record
  int colour_ = -1;       // none yet
  SlidePoint last_;
  bool in_fill_ = false;
  SlideShape vector_{false, 7, 2, {}};  // the shape of every vector record, filled in anew
  SlideShape fill_;
  size_t fill_start_ = 0;
};

// Reads the whole slide in memory: header, every record up to the end-of-file record, and
// checks that nothing follows it. Never reads outside [data, data + size). On failure *problem
// names the record and the byte offset where the slide goes wrong, and *slide holds what was
// read before it (its header is valid when the header was).
bool ParseSlide(const unsigned char* data, size_t size, Slide* slide, std::string* problem);
