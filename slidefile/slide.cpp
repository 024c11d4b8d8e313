#include "slide.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lebytes.h"

namespace {

std::string Hex2(unsigned v) {
  char text[8];
  snprintf(text, sizeof text, "%02X", v & 0xFF);
  return text;
}

// 2-byte fields in the slide's own order.
struct FieldReader {
  const unsigned char* data;
  bool big_endian;
  unsigned U16(size_t at) const { return big_endian ? GetBE16(data + at) : GetLE16(data + at); }
  int S16(size_t at) const { return (int16_t)(uint16_t)U16(at); }
};

double DoubleAt(const unsigned char* p, bool big_endian) {
  const uint64_t bits = big_endian ? GetBE64(p) : GetLE64(p);
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

bool PlausibleAspect(double a) { return std::isfinite(a) && a > 0.01 && a < 100.0; }

}  // namespace

bool HasSlideId(const unsigned char* data, size_t size) {
  return size >= (size_t)kSlideIdSize && memcmp(data, kSlideId, kSlideIdSize) == 0;
}

bool ReadSlideHeader(const unsigned char* data, size_t size, SlideHeader* header,
                     std::string* problem) {
  *header = SlideHeader();
  if (!HasSlideId(data, size)) {
    *problem = size < (size_t)kSlideIdSize
                   ? "only " + std::to_string(size) + " bytes, too short for the slide id"
                   : std::string("it does not start with the slide id");
    return false;
  }
  if (size < (size_t)kSlideLevelOffset + 1) {
    *problem = "the header ends after the slide id";
    return false;
  }
  if (data[kSlideTypeOffset] != kSlideType) {
    *problem = "type byte is " + Hex2(data[kSlideTypeOffset]) + ", not 56";
    return false;
  }
  const int level = data[kSlideLevelOffset];
  if (level != 1 && level != 2) {
    *problem = "format level " + std::to_string(level) + " is not 1 or 2";
    return false;
  }
  const size_t header_size = level == 2 ? kSlideLevel2HeaderSize : kSlideLevel1HeaderSize;
  if (size < header_size) {
    *problem = "only " + std::to_string(size) + " bytes, shorter than the " +
               std::to_string(header_size) + "-byte header of a level " +
               std::to_string(level) + " slide";
    return false;
  }
  header->level = level;
  header->header_size = (int)header_size;
  if (level == 2) {
    const unsigned char* t = data + kSlideTestNumberOffset;
    if (t[0] == 0x34 && t[1] == 0x12) {
      header->big_endian = false;
    } else if (t[0] == 0x12 && t[1] == 0x34) {
      header->big_endian = true;
    } else {
      *problem = "test number bytes are " + Hex2(t[0]) + " " + Hex2(t[1]) +
                 ", not 34 12 or 12 34";
      return false;
    }
    header->aspect = (double)GetLE32(data + kSlideAspectOffset) / kSlideAspectScale;
  } else {
    // Level 1 has no test number: the double tells the writer's order.
    const double little = DoubleAt(data + kSlideAspectOffset, false);
    const double big = DoubleAt(data + kSlideAspectOffset, true);
    header->big_endian = !PlausibleAspect(little) && PlausibleAspect(big);
    header->aspect = header->big_endian ? big : little;
  }
  FieldReader f{data, header->big_endian};
  header->high_x = (int)f.U16(kSlideHighXOffset);
  header->high_y = (int)f.U16(kSlideHighYOffset);
  header->hardware_fill =
      (int)f.U16(level == 2 ? kSlideLevel2FillOffset : kSlideLevel1FillOffset);
  return true;
}

bool ParseSlide(const unsigned char* data, size_t size, Slide* slide, std::string* problem) {
  *slide = Slide();
  std::string header_problem;
  if (!ReadSlideHeader(data, size, &slide->header, &header_problem)) {
    *problem = "header: " + header_problem;
    return false;
  }
  const FieldReader f{data, slide->header.big_endian};
  size_t at = (size_t)slide->header.header_size;
  int colour = -1;           // none yet
  SlidePoint last;
  bool in_fill = false;
  SlideShape fill;
  size_t fill_start = 0;
  auto fail = [&](size_t where, const std::string& what) {
    *problem = "record " + std::to_string(slide->records + 1) + " at byte " +
               std::to_string(where) + ": " + what;
    return false;
  };
  auto need = [&](size_t n, const char* what) {
    if (size - at >= n) return true;
    fail(at, std::string("the slide ends inside a ") + what + " (" + std::to_string(n) +
                 " bytes, " + std::to_string(size - at) + " left)");
    return false;
  };
  auto draw = [&](SlideShape shape, const char* what) {
    if (colour < 0) return fail(at, std::string(what) + " before the first new-colour record");
    shape.colour = colour;
    slide->shapes.push_back(std::move(shape));
    return true;
  };

  for (;;) {
    if (size - at < 2) {
      if (in_fill) return fail(at, "the slide ends inside a solid fill opened at byte " +
                                       std::to_string(fill_start));
      return fail(at, "the slide ends without an end-of-file record");
    }
    const unsigned head = f.U16(at);
    const unsigned type = head >> 8;
    const int low = (int8_t)(uint8_t)(head & 0xFF);
    if (in_fill && type != kRecordFill)
      return fail(at, "solid fill opened at byte " + std::to_string(fill_start) +
                          " is not closed before a record of type " + Hex2(type));
    if (type < 0x80) {
      if (!need(8, "vector")) return false;
      SlideShape v;
      v.points = {{f.S16(at), f.S16(at + 2)}, {f.S16(at + 4), f.S16(at + 6)}};
      last = v.points[0];
      if (!draw(v, "vector")) return false;
      at += 8;
    } else if (type == kRecordOffsetVector) {
      if (!need(5, "offset vector")) return false;
      SlideShape v;
      const int8_t* d = reinterpret_cast<const int8_t*>(data + at + 2);
      v.points = {{last.x + low, last.y + d[0]}, {last.x + d[1], last.y + d[2]}};
      last = v.points[0];
      if (!draw(v, "offset vector")) return false;
      at += 5;
    } else if (type == kRecordCommonEndpoint) {
      if (!need(3, "common-endpoint vector")) return false;
      SlideShape v;
      const int8_t dy = (int8_t)data[at + 2];
      v.points = {last, {last.x + low, last.y + dy}};
      last = v.points[1];
      if (!draw(v, "common-endpoint vector")) return false;
      at += 3;
    } else if (type == kRecordFill) {
      if (!need(6, "solid fill record")) return false;
      const SlidePoint p{f.S16(at + 2), f.S16(at + 4)};
      if (p.y < 0) {
        if (!in_fill) {
          in_fill = true;
          fill_start = at;
          fill = SlideShape();
          fill.fill = true;
        } else {
          const size_t n = fill.points.size();
          if (n < (size_t)kMinFillVertices || n > (size_t)kMaxFillVertices)
            return fail(at, "solid fill opened at byte " + std::to_string(fill_start) + " has " +
                                std::to_string(n) + " vertices, not 3 to 10");
          in_fill = false;
          if (!draw(fill, "solid fill")) return false;
        }
      } else if (!in_fill) {
        return fail(at, "solid fill vertex outside a fill's start and end records");
      } else {
        if (fill.points.size() >= (size_t)kMaxFillVertices)
          return fail(at, "solid fill opened at byte " + std::to_string(fill_start) +
                              " has more than 10 vertices");
        fill.points.push_back(p);
      }
      at += 6;
    } else if (type == kRecordColour) {
      colour = head & 0xFF;
      at += 2;
    } else if (type == kRecordEnd) {
      at += 2;
      ++slide->records;
      if (at != size) {
        *problem = std::to_string(size - at) + " bytes follow the end-of-file record at byte " +
                   std::to_string(at - 2);
        return false;
      }
      return true;
    } else {
      return fail(at, "unknown record type " + Hex2(type));
    }
    ++slide->records;
  }
}
