/*
 * Turns the bytes of a slide into a validated header and a stream of shapes. SlideParser is a
 * state machine: Feed first fills head_ until ReadSlideHeader can judge it, then sizes each record
 * and passes it to Record, which updates the running colour, last point and open fill and sends
 * finished shapes through Draw to the sink. Records cut between two pieces wait in rec_, and
 * Finish decides whether the input stopped at a proper end. ParseSlide runs all this over one
 * buffer, with SlideShapes packing what the sink receives. The first failure is final: failed_
 * makes later Feed and Finish calls return false.
 */
#include "slide.h"

#include <algorithm>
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
  // The 16-bit pattern is reinterpreted as signed before it widens to int: FFFE becomes -2, not
  // 65534.
  int S16(size_t at) const { return (int16_t)(uint16_t)U16(at); }
};

double DoubleAt(const unsigned char* p, bool big_endian) {
  const uint64_t bits = big_endian ? GetBE64(p) : GetLE64(p);
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// Both bounds are exclusive. ReadSlideHeader uses this to tell the byte order of a level 1 header.
bool PlausibleAspect(double a) { return std::isfinite(a) && a > 0.01 && a < 100.0; }

// Each shape: its colour, a byte of its point count with 0x80 for a fill and 0x40 for 32-bit
// coordinates, then its points as x and y, least significant byte first.
void SlideShapes::push_back(const SlideShape& shape) {
  // One coordinate outside 16 bits widens the whole shape. Offsets can lead there: a last x of
  // 32767 plus an offset of 100 gives 32867.
  bool wide = false;
  for (int i = 0; i < shape.count; ++i)
    wide = wide || shape.points[i].x != (int16_t)shape.points[i].x ||
           shape.points[i].y != (int16_t)shape.points[i].y;
  bytes_.push_back((unsigned char)shape.colour);
  // The count must stay below 64 to leave the two flag bits free; a shape's array ends at
  // kMaxFillVertices. A plain vector gives 02, a fill of 4 vertices 84, and the same fill with
  // wide coordinates C4.
  bytes_.push_back((unsigned char)(shape.count | (shape.fill ? 0x80 : 0) | (wide ? 0x40 : 0)));
  const int width = wide ? 4 : 2;
  for (int i = 0; i < shape.count; ++i) {
    for (const int v : {shape.points[i].x, shape.points[i].y}) {
      // Shifting the unsigned value keeps negative coordinates well defined: -2 is stored as FE FF
      // in the narrow form, and Decode's int16_t cast restores the sign.
      for (int k = 0; k < width; ++k) bytes_.push_back((unsigned char)((uint32_t)v >> (8 * k)));
    }
  }
  ++count_;
}

// Returns the offset just past the shape, which is where ForEach finds the next one. Points beyond
// count keep what an earlier shape left in them, so readers must stop at count.
size_t SlideShapes::Decode(size_t at, SlideShape* shape) const {
  shape->colour = bytes_[at];
  const unsigned flags = bytes_[at + 1];
  shape->fill = (flags & 0x80) != 0;
  shape->count = (int)(flags & 0x3F);
  const bool wide = (flags & 0x40) != 0;
  at += 2;
  for (int i = 0; i < shape->count; ++i) {
    int v[2];
    for (int& c : v) {
      if (wide) {
        c = (int32_t)GetLE32(&bytes_[at]);
        at += 4;
      } else {
        c = (int16_t)GetLE16(&bytes_[at]);
        at += 2;
      }
    }
    shape->points[i] = {v[0], v[1]};
  }
  return at;
}

bool HasSlideId(const unsigned char* data, size_t size) {
  return size >= (size_t)kSlideIdSize && memcmp(data, kSlideId, kSlideIdSize) == 0;
}

bool ReadSlideHeader(const unsigned char* data, size_t size, SlideHeader* header,
                     std::string* problem) {
  *header = SlideHeader();
  // The checks run from the front of the header backwards, each proving that the bytes the next
  // one reads exist. TakeHeaderBytes and Finish also call this on a partial header to obtain the
  // reason for a failure.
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
    // This field ignores big_endian, unlike the 2-byte fields. A stored 13333333 gives an aspect
    // of 1.3333333.
    header->aspect = (double)GetLE32(data + kSlideAspectOffset) / kSlideAspectScale;
  } else {
    // Level 1 has no test number: the double tells the writer's order.
    const double little = DoubleAt(data + kSlideAspectOffset, false);
    const double big = DoubleAt(data + kSlideAspectOffset, true);
    // Little-endian wins when both readings are plausible or neither is. For example, 1.5 written
    // big-endian starts 3F F8; read the other way it is a tiny number far below 0.01, so the
    // big-endian reading is taken.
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

// records_ counts completed records, so the one at fault is records_ + 1. The constant false
// result lets callers return the call directly.
bool SlideParser::Fail(size_t where, const std::string& what) {
  failed_ = true;
  problem_ = "record " + std::to_string(records_ + 1) + " at byte " + std::to_string(where) +
             ": " + what;
  return false;
}

// Gathers the header; true once it is whole and sound (the bytes it took are consumed).
bool SlideParser::TakeHeaderBytes(const unsigned char** data, size_t* size) {
  // The level byte tells the header's size; until it is in, gather up to it.
  size_t want = head_have_ <= (size_t)kSlideLevelOffset ? (size_t)kSlideLevelOffset + 1
                : head_[kSlideLevelOffset] == 1        ? (size_t)kSlideLevel1HeaderSize
                                                       : (size_t)kSlideLevel2HeaderSize;
  const size_t take = std::min(want - head_have_, *size);
  if (take > 0) memcpy(head_ + head_have_, *data, take);  // an empty input may have no data
  head_have_ += take;
  *data += take;
  *size -= take;
  // failed_ is still false here, which is how Feed tells a header that needs more bytes from a bad
  // one.
  if (head_have_ < want) return false;
  const bool level_known = head_have_ > (size_t)kSlideLevelOffset;
  const int level = head_[kSlideLevelOffset];
  // This can recurse once at most: the second call wants 31 or 34 bytes, so the test against 19 no
  // longer holds. If the id, type or level is bad, the 19 bytes fall through to ReadSlideHeader,
  // which names the fault without waiting for the rest.
  if (level_known && want == (size_t)kSlideLevelOffset + 1 && (level == 1 || level == 2) &&
      HasSlideId(head_, head_have_) && head_[kSlideTypeOffset] == kSlideType) {
    // Sound so far: the rest of the header follows.
    return TakeHeaderBytes(data, size);
  }
  std::string header_problem;
  if (!ReadSlideHeader(head_, head_have_, &header_, &header_problem)) {
    failed_ = true;
    problem_ = "header: " + header_problem;
    return false;
  }
  header_read_ = true;
  // From here on, at_ is the offset of the next record's first byte, starting at 31 or 34.
  at_ = head_have_;
  return true;
}

namespace {

// The byte count of a record by its type (the high byte of its first field); 0 for an unknown
// type.
struct RecordSizes {
  unsigned char size[256];
  // size() zeroes the table first, so every type not set below reads as unknown.
  constexpr RecordSizes() : size() {
    for (int t = 0; t < 0x80; ++t) size[t] = 8;
    size[kRecordOffsetVector] = 5;
    size[kRecordEnd] = 2;
    size[kRecordFill] = 6;
    size[kRecordCommonEndpoint] = 3;
    size[kRecordColour] = 2;
  }
};
constexpr RecordSizes kRecordSizes;

}  // namespace

size_t SlideParser::RecordSize(const unsigned char* r) {
  const unsigned head = header_.big_endian ? GetBE16(r) : GetLE16(r);
  const unsigned type = head >> 8;
  // Between a fill's opening and closing records only fill records may come, so even a colour
  // change or the end-of-file record fails here.
  if (in_fill_ && type != kRecordFill) {
    Fail(at_, "solid fill opened at byte " + std::to_string(fill_start_) +
                  " is not closed before a record of type " + Hex2(type));
    return 0;
  }
  if (kRecordSizes.size[type] != 0) return kRecordSizes.size[type];
  Fail(at_, "unknown record type " + Hex2(type));
  return 0;
}

__attribute__((always_inline)) inline bool SlideParser::Draw(SlideShape& shape, const char* what) {
  // colour_ stays -1 until a colour record arrives, so a slide must set a colour before it draws.
  if (colour_ < 0) return Fail(at_, std::string(what) + " before the first new-colour record");
  shape.colour = colour_;
  ++shapes_;
  if (sink_ && !sink_(shape)) {
    // A refusal by the sink is marked as a failure with an empty problem, which sets it apart from
    // an unsound slide.
    failed_ = true;
    problem_.clear();
    return false;
  }
  return true;
}

// One whole record, where it lies: in the piece fed, or gathered in rec_.
__attribute__((always_inline)) inline bool SlideParser::Record(const unsigned char* r) {
  const FieldReader f{r, header_.big_endian};
  const unsigned head = f.U16(0);
  const unsigned type = head >> 8;
  // The low byte is taken from the decoded field, so it is right in either byte order; FE means an
  // offset of -2.
  const int low = (int8_t)(uint8_t)(head & 0xFF);
  SlideShape& v = vector_;  // its count stays 2 and its fill false
  if (type < 0x80) {
    // The field that carries the type is also from x, so a vector's from x lies between 0 and
    // 32767.
    v.points[0] = {f.S16(0), f.S16(2)};
    v.points[1] = {f.S16(4), f.S16(6)};
    last_ = v.points[0];
    if (!Draw(v, "vector")) return false;
  } else if (type == kRecordOffsetVector) {
    const int8_t* d = reinterpret_cast<const int8_t*>(r + 2);
    v.points[0] = {last_.x + low, last_.y + d[0]};
    v.points[1] = {last_.x + d[1], last_.y + d[2]};
    // Both ends are measured from the old last point, so it may change only after they are
    // computed. From (10, 20), offsets 5, 1, 2, 3 give (15, 21) to (12, 23), and (15, 21) becomes
    // the last point.
    last_ = v.points[0];
    if (!Draw(v, "offset vector")) return false;
  } else if (type == kRecordCommonEndpoint) {
    const int8_t dy = (int8_t)r[2];
    v.points[0] = last_;
    v.points[1] = {last_.x + low, last_.y + dy};
    // Keeping the end lets a run of these records trace a connected line.
    last_ = v.points[1];
    if (!Draw(v, "common-endpoint vector")) return false;
  } else if (type == kRecordFill) {
    const SlidePoint p{f.S16(2), f.S16(4)};
    // A negative y is a bracket, not a vertex: it opens a fill when none is open and closes the
    // open one otherwise. Its point is not stored.
    if (p.y < 0) {
      if (!in_fill_) {
        in_fill_ = true;
        fill_start_ = at_;
        fill_ = SlideShape();
        fill_.fill = true;
      } else {
        const int n = fill_.count;
        if (n < kMinFillVertices || n > kMaxFillVertices)
          return Fail(at_, "solid fill opened at byte " + std::to_string(fill_start_) + " has " +
                               std::to_string(n) + " vertices, not 3 to 10");
        in_fill_ = false;
        if (!Draw(fill_, "solid fill")) return false;
      }
    } else if (!in_fill_) {
      return Fail(at_, "solid fill vertex outside a fill's start and end records");
    } else {
      // This must come before the store, because points has room for kMaxFillVertices entries.
      if (fill_.count >= kMaxFillVertices)
        return Fail(at_, "solid fill opened at byte " + std::to_string(fill_start_) +
                             " has more than 10 vertices");
      fill_.points[fill_.count++] = p;
    }
  } else if (type == kRecordColour) {
    colour_ = head & 0xFF;
  } else if (type == kRecordEnd) {
    ended_ = true;
  }
  // A record that failed, or whose shape the sink refused, returns earlier and is not counted.
  ++records_;
  return true;
}

bool SlideParser::Feed(const unsigned char* data, size_t size) {
  if (failed_) return false;
  // A header still incomplete returns true, asking for more. Once it is whole, data and size have
  // moved on to the first record bytes.
  if (!header_read_ && !TakeHeaderBytes(&data, &size)) return !failed_;
  while (size > 0) {
    // Extra bytes are counted, not refused, so that Finish can report their total.
    if (ended_) {
      trailing_ += size;
      return true;
    }
    if (rec_have_ == 0 && size >= 2) {
      // A record that lies whole in the piece is read where it is, without a copy.
      const unsigned type = header_.big_endian ? data[0] : data[1];
      size_t need = kRecordSizes.size[type];
      // The table lookup covers the usual case; RecordSize is called when the record cannot be
      // accepted, to set the problem.
      if (need == 0 || (in_fill_ && type != kRecordFill)) need = RecordSize(data);  // says why not
      if (need == 0) return false;
      if (size >= need) {
        if (!Record(data)) return false;
        at_ += need;
        data += need;
        size -= need;
        continue;
      }
    }
    // A record cut by the piece's end is gathered: its first two bytes tell its size, then the
    // rest of it follows, in this piece or the next ones.
    const size_t want = rec_need_ != 0 ? rec_need_ : 2;
    const size_t take = std::min(want - rec_have_, size);
    memcpy(rec_ + rec_have_, data, take);
    rec_have_ += take;
    data += take;
    size -= take;
    if (rec_have_ < want) break;
    if (rec_need_ == 0) {
      rec_need_ = RecordSize(rec_);
      if (rec_need_ == 0) return false;
      // A 2-byte record is already whole at this point and goes straight on to Record; longer ones
      // loop to collect the rest. If the piece is used up, rec_need_ carries over to the next
      // Feed.
      if (rec_have_ < rec_need_) continue;
    }
    if (!Record(rec_)) return false;
    // at_ moves after Record succeeds, so failures inside it report the record's first byte.
    at_ += rec_need_;
    rec_have_ = rec_need_ = 0;
  }
  return true;
}

bool SlideParser::Finish() {
  if (failed_) return false;
  if (!header_read_) {
    std::string header_problem;
    // The header is known to be incomplete, so this call fails; it is made for its message. With
    // no input at all that reads "only 0 bytes, too short for the slide id".
    ReadSlideHeader(head_, head_have_, &header_, &header_problem);
    failed_ = true;
    problem_ = "header: " + header_problem;
    return false;
  }
  if (ended_) {
    if (trailing_ == 0) return true;
    failed_ = true;
    // at_ is already past the end-of-file record, which is 2 bytes long.
    problem_ = std::to_string(trailing_) + " bytes follow the end-of-file record at byte " +
               std::to_string(at_ - 2);
    return false;
  }
  // A single leftover byte does not tell a type, so it is reported as a missing end-of-file
  // record.
  if (rec_have_ < 2) {
    if (in_fill_)
      return Fail(at_, "the slide ends inside a solid fill opened at byte " +
                           std::to_string(fill_start_));
    return Fail(at_, "the slide ends without an end-of-file record");
  }
  // Indexed by record size. With two bytes gathered rec_need_ is set, and 2-byte records never
  // wait here, so it is 3, 5, 6 or 8.
  static const char* const kWhat[9] = {"", "", "", "common-endpoint vector", "", "offset vector",
                                       "solid fill record", "", "vector"};
  return Fail(at_, std::string("the slide ends inside a ") + kWhat[rec_need_] + " (" +
                       std::to_string(rec_need_) + " bytes, " + std::to_string(rec_have_) +
                       " left)");
}

bool ParseSlide(const unsigned char* data, size_t size, Slide* slide, std::string* problem) {
  *slide = Slide();
  SlideParser parser([slide](const SlideShape& shape) {
    // The parser reuses its shape object for the next record, so the shape is packed into the
    // slide here and not kept by reference.
    slide->shapes.push_back(shape);
    return true;
  });
  // Finish is skipped when Feed fails. The header and record count are copied either way, so a
  // broken slide still shows what was read.
  const bool sound = parser.Feed(data, size) && parser.Finish();
  if (parser.header_read()) slide->header = parser.header();
  slide->records = parser.records();
  if (!sound) *problem = parser.problem();
  return sound;
}
