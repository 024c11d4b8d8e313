// Writing slide files (.sld): a level-2 slide, every 2-byte field least significant byte first,
// built record by record in memory. The layout is described in slideformat.h; SlideParser reads
// what this writes.
#pragma once

#include <cstddef>
#include <string>

#include "slide.h"

class SlideWriter {
 public:
  // Where a solid fill's opening record carries its vertex count. Readers go by the vertices
  // between the brackets and ignore it; writers differ, so both forms are kept byte for byte.
  enum class FillCount {
    kInX,       // the opening record's x field: FD00 n FFFF
    kInHeader,  // the low byte of its first field: FDnn 0000 FFFF
  };

  // Starts the slide with its 31-byte header: the screen's highest x and y (its size minus 1),
  // its aspect ratio (width / height, stored times 10,000,000 and rounded) and the hardware
  // fill flag.
  SlideWriter(int high_x, int high_y, double aspect, int hardware_fill = 0);

  // The colour number (0 to 255) of what follows.
  void Colour(int colour);
  // A vector from (x1, y1) to (x2, y2), each 0 to 32767; (x1, y1) becomes the last point.
  void Vector(int x1, int y1, int x2, int y2);
  // A vector whose ends are offsets (-128 to 127) from the last point; its from point becomes
  // the last point.
  void OffsetVector(int dx1, int dy1, int dx2, int dy2);
  // A vector from the last point to the point at the offsets (-128 to 127), which becomes the
  // last point.
  void CommonEndpoint(int dx, int dy);
  // A solid fill of 3 to kMaxFillVertices vertices: the opening record, one record a vertex and
  // the closing record. False, with nothing written, for any other number of vertices.
  bool Fill(const SlidePoint* points, int count, FillCount where = FillCount::kInX);

  size_t size() const { return bytes_.size(); }
  // Closes the slide with the end-of-file record and hands over its bytes; the writer is empty
  // afterwards.
  std::string End();

 private:
  void Field(int value);
  void Byte(int value);

  std::string bytes_;
};
