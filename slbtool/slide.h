// Reading slide files (.sld): the header and the record stream, checked as they are read.
//
//   offset 0   17 bytes  id "AutoCAD Slide" CR LF 1A 00
//   offset 17  1         type 0x56
//   offset 18  1         level: 1 or 2
//   level 2 (31-byte header):
//     19 high x (2), 21 high y (2): the screen size minus 1
//     23 aspect ratio * 10,000,000 (4, least significant first)
//     27 hardware fill (2), 29 test number 0x1234 (2): its bytes give the order of every
//        2-byte field of the file (34 12: least significant first)
//   level 1 (34-byte header):
//     19 high x (2), 21 high y (2), 23 aspect ratio as a double (8, writer's order),
//     31 hardware fill (2), 33 filler (1); no test number
//
// Records follow, each opened by a 2-byte field whose high byte is the record type:
//   00-7F vector (8 bytes: from x, from y, to x, to y)
//   FB    offset vector (5 bytes: low byte and 3 more are signed offsets of from x, from y,
//         to x, to y from the last point)
//   FC    end of file (2 bytes)
//   FD    solid fill vertex (6 bytes: header, x, y); a bracket of vertices opens and closes
//         with a record whose y is negative
//   FE    common-endpoint vector (3 bytes: low byte and 1 more are signed offsets of the end
//         from the last point)
//   FF    new colour (2 bytes: the low byte is the colour number)
// A vector keeps its from point as the last point, an offset vector its from point, and a
// common-endpoint vector its end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum : int {
  kSlideIdSize = 17,
  kSlideTypeOffset = 17,
  kSlideLevelOffset = 18,
  kSlideHighXOffset = 19,
  kSlideHighYOffset = 21,
  kSlideAspectOffset = 23,
  kSlideLevel2FillOffset = 27,
  kSlideTestNumberOffset = 29,
  kSlideLevel2HeaderSize = 31,
  kSlideLevel1FillOffset = 31,
  kSlideLevel1HeaderSize = 34,
  kSlideType = 0x56,
  kSlideTestNumber = 0x1234,
  kSlideAspectScale = 10000000,
};

extern const unsigned char kSlideId[kSlideIdSize];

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
