// Reading slide files (.sld): the header and the record stream, checked as they are read.
// The layout is described in slideformat.h.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "slideformat.h"

struct SlidePoint {
  int x = 0;
  int y = 0;
};

// One thing the slide draws, in file order: a vector (two points) or a solid fill (the
// polygon's vertices), in a colour number of the host's palette.
struct SlideShape {
  bool fill = false;
  int colour = 7;
  std::vector<SlidePoint> points;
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

struct Slide {
  SlideHeader header;
  std::vector<SlideShape> shapes;
  size_t records = 0;       // records read, the end-of-file record included
};

// True when the bytes start with the slide id.
bool HasSlideId(const unsigned char* data, size_t size);

// Reads and checks the header. On failure *problem says what is wrong in one phrase.
bool ReadSlideHeader(const unsigned char* data, size_t size, SlideHeader* header,
                     std::string* problem);

// Reads the whole slide: header, every record up to the end-of-file record, and checks that
// nothing follows it. Never reads outside [data, data + size). On failure *problem names the
// record and the byte offset where the slide goes wrong, and *slide holds what was read
// before it (its header is valid when the header was).
bool ParseSlide(const unsigned char* data, size_t size, Slide* slide, std::string* problem);
