// The slide file format (.sld), as the slide reader (slide.h) and writer (slidewriter.h)
// share it.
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
  // Record types: the high byte of a record's first 2-byte field (00-7F: a vector).
  kRecordOffsetVector = 0xFB,
  kRecordEnd = 0xFC,
  kRecordFill = 0xFD,
  kRecordCommonEndpoint = 0xFE,
  kRecordColour = 0xFF,
  kMinFillVertices = 3,   // in one solid fill
  kMaxFillVertices = 10,
};

inline constexpr unsigned char kSlideId[kSlideIdSize] = {
    'A', 'u', 't', 'o', 'C', 'A', 'D', ' ', 'S', 'l', 'i', 'd', 'e', 0x0D, 0x0A, 0x1A, 0x00};
