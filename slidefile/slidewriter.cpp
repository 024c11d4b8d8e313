/*
 * Builds a slide as a growing string: the constructor lays down the header, each drawing call
 * appends its record, and End adds the last record and hands the string over. Everything passes
 * through Field and Byte, which keep just the low 16 or 8 bits, so coordinate ranges are the
 * caller's duty. The header comes only from the constructor, so another slide needs another
 * writer.
 */
#include "slidewriter.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "lebytes.h"
#include "slideformat.h"

SlideWriter::SlideWriter(int high_x, int high_y, double aspect, int hardware_fill) {
  bytes_.assign(reinterpret_cast<const char*>(kSlideId), kSlideIdSize);
  Byte(kSlideType);
  Byte(2);
  Field(high_x);
  Field(high_y);
  unsigned char field[4];
  PutLE32(field, (uint32_t)std::lround(aspect * kSlideAspectScale));
  bytes_.append(reinterpret_cast<const char*>(field), sizeof field);
  Field(hardware_fill);
  Field(kSlideTestNumber);
}

// The mask keeps an oversized number out of the record code in the high byte; 256 would become
// colour 0.
void SlideWriter::Colour(int colour) { Field(kRecordColour << 8 | (colour & 0xFF)); }

void SlideWriter::Vector(int x1, int y1, int x2, int y2) {
  Field(x1);
  Field(y1);
  Field(x2);
  Field(y2);
}

void SlideWriter::OffsetVector(int dx1, int dy1, int dx2, int dy2) {
  Byte(dx1);
  // Low byte first, dx1 and this code form one field with the code in its high byte, as in the
  // other records.
  Byte(kRecordOffsetVector);
  Byte(dy1);
  Byte(dx2);
  Byte(dy2);
}

void SlideWriter::CommonEndpoint(int dx, int dy) {
  Byte(dx);
  Byte(kRecordCommonEndpoint);
  Byte(dy);
}

bool SlideWriter::Fill(const SlidePoint* points, int count, FillCount where) {
  if (count < kMinFillVertices || count > kMaxFillVertices) return false;
  // A bracket record has a negative y.
  if (where == FillCount::kInX) {
    Field(kRecordFill << 8);
    Field(count);
  } else {
    Field(kRecordFill << 8 | count);
    Field(0);
  }
  Field(-1);
  // Each record is three fields, so a triangle takes 6 + 3 * 6 + 6 = 30 bytes with its brackets.
  for (int i = 0; i < count; ++i) {
    Field(kRecordFill << 8);
    Field(points[i].x);
    Field(points[i].y);
  }
  Field(kRecordFill << 8);
  Field(0);
  Field(-1);
  return true;
}

std::string SlideWriter::End() {
  Field(kRecordEnd << 8);
  return std::exchange(bytes_, std::string());
}

void SlideWriter::Field(int value) {
  unsigned char field[2];
  PutLE16(field, (uint16_t)value);
  bytes_.append(reinterpret_cast<const char*>(field), sizeof field);
}

void SlideWriter::Byte(int value) { bytes_ += (char)(unsigned char)value; }
