// bench_makelib: writes the input files of the end-to-end benchmarks.
//
//   bench_makelib library PATH COUNT MEMBER_SIZE [block]
//       a library of COUNT members of MEMBER_SIZE bytes each (names M0000001 ...); with
//       "block", each member is an 8-byte block prefix followed by MEMBER_SIZE - 8 bytes
//   bench_makelib random PATH SIZE      SIZE pseudo-random bytes (a slide stand-in)
//   bench_makelib text PATH SIZE        SIZE bytes of drawing-like text lines (compressible)
//   bench_makelib slides DIR COUNT      COUNT sound level-2 slides of 1024 bytes each,
//                                       DIR/S0001.sld ..., each a different star of vectors
//   bench_makelib records PATH COUNT SIZE
//       a slide library of COUNT sound level-2 slides of about SIZE bytes each, made of small
//       records: mostly 3-byte common-endpoint vectors, with offset vectors, full vectors, solid
//       fills and colour changes among them (the records that cost a reader most per byte)
//
// The contents are deterministic, so every run of a benchmark reads the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libformat.h"
#include "slidewriter.h"

namespace {

struct Rng {
  uint64_t s = 0x9E3779B97F4A7C15ull;
  uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  void Fill(unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; i += 8) {
      uint64_t v = Next();
      memcpy(p + i, &v, n - i < 8 ? n - i : 8);
    }
  }
};

bool WriteAll(FILE* f, const void* p, size_t n) { return n == 0 || fwrite(p, 1, n, f) == n; }

int Fail(const char* what, const char* path) {
  fprintf(stderr, "bench_makelib: %s %s\n", what, path);
  return 1;
}

int MakeLibrary(const char* path, long count, long member_size, bool block) {
  const long long data_start = kLibraryHeaderSize + (long long)kDirEntrySize * (count + 1);
  if (count < 0 || member_size < (block ? kBlockPrefixSize : 0) ||
      data_start + (long long)count * member_size > 0x7FFFFFFF) {
    fprintf(stderr, "bench_makelib: a library of %ld members of %ld bytes does not fit\n", count,
            member_size);
    return 2;
  }
  FILE* f = fopen(path, "wb");
  if (f == nullptr) return Fail("cannot create", path);
  bool ok = WriteLibraryHeader(f) == 1;
  for (long i = 0; i < count && ok; ++i) {
    char name[kDirNameSize];
    snprintf(name, sizeof name, "M%07ld", i + 1);
    ok = WriteDirEntry(f, name, (int32_t)(data_start + (long long)i * member_size));
  }
  ok = ok && WriteTerminatingEntry(f);
  Rng rng;
  std::vector<unsigned char> member((size_t)member_size);
  for (long i = 0; i < count && ok; ++i) {
    rng.Fill(member.data(), member.size());
    if (block) EncodeBlockPrefix(member.data(), (uint32_t)(member_size - kBlockPrefixSize));
    ok = WriteAll(f, member.data(), member.size());
  }
  if (fclose(f) != 0) ok = false;
  return ok ? 0 : Fail("cannot write", path);
}

int MakeRandom(const char* path, long size) {
  std::vector<unsigned char> data((size_t)size);
  Rng rng;
  rng.Next();  // not the bytes of the library's first member
  rng.Fill(data.data(), data.size());
  FILE* f = fopen(path, "wb");
  if (f == nullptr) return Fail("cannot create", path);
  bool ok = WriteAll(f, data.data(), data.size());
  if (fclose(f) != 0) ok = false;
  return ok ? 0 : Fail("cannot write", path);
}

// Lines of a text drawing format: group codes and coordinates, about 4:1 under gzip.
int MakeText(const char* path, long size) {
  std::string text;
  Rng rng;
  while ((long)text.size() < size) {
    char line[96];
    uint64_t v = rng.Next();
    snprintf(line, sizeof line, "  0\nLINE\n  8\nLAYER%u\n 10\n%u.%03u\n 20\n%u.%03u\n",
             (unsigned)(v % 7), (unsigned)(v >> 8) % 1000, (unsigned)(v >> 20) % 1000,
             (unsigned)(v >> 32) % 1000, (unsigned)(v >> 44) % 1000);
    text += line;
  }
  text.resize((size_t)size);
  FILE* f = fopen(path, "wb");
  if (f == nullptr) return Fail("cannot create", path);
  bool ok = WriteAll(f, text.data(), text.size());
  if (fclose(f) != 0) ok = false;
  return ok ? 0 : Fail("cannot write", path);
}

// One sound level-2 slide of about `size` bytes of small records.
std::string MakeRecordSlide(long size, Rng* rng) {
  SlideWriter slide(1023, 767, 1024.0 / 768);
  slide.Colour(7);
  while ((long)slide.size() < size) {
    const uint64_t v = rng->Next();
    const unsigned kind = (unsigned)(v % 16);
    const int dx = (int)((v >> 8) % 7) - 3, dy = (int)((v >> 16) % 7) - 3;
    if (kind < 11) {
      slide.CommonEndpoint(dx, dy);
    } else if (kind < 13) {
      slide.OffsetVector(dx, dy, dy, dx);
    } else if (kind == 13) {  // a vector somewhere on the screen
      slide.Vector((int)((unsigned)(v >> 24) % 1024), (int)((unsigned)(v >> 34) % 768),
                   (int)((unsigned)(v >> 44) % 1024), (int)((unsigned)(v >> 54) % 768));
    } else if (kind == 14) {  // a solid triangle
      const int x = (int)((unsigned)(v >> 24) % 1000), y = (int)((unsigned)(v >> 34) % 740);
      const SlidePoint corners[3] = {{x, y}, {x + 20, y}, {x + 10, y + 20}};
      slide.Fill(corners, 3, SlideWriter::FillCount::kInHeader);
    } else {
      slide.Colour((int)((unsigned)(v >> 24) % 256));
    }
  }
  return slide.End();
}

int MakeRecordLibrary(const char* path, long count, long size) {
  if (count < 1 || size < 64 || (long long)count * size > 0x70000000) {
    fprintf(stderr, "bench_makelib: a library of %ld slides of %ld bytes does not fit\n", count,
            size);
    return 2;
  }
  Rng rng;
  std::vector<std::string> slides;
  for (long i = 0; i < count; ++i) slides.push_back(MakeRecordSlide(size, &rng));
  const long long data_start = kLibraryHeaderSize + (long long)kDirEntrySize * (count + 1);
  FILE* f = fopen(path, "wb");
  if (f == nullptr) return Fail("cannot create", path);
  bool ok = WriteLibraryHeader(f) == 1;
  long long at = data_start;
  for (long i = 0; i < count && ok; ++i) {
    char name[kDirNameSize];
    snprintf(name, sizeof name, "S%07ld", i + 1);
    ok = WriteDirEntry(f, name, (int32_t)at);
    at += (long long)slides[(size_t)i].size();
  }
  ok = ok && WriteTerminatingEntry(f);
  for (const std::string& slide : slides) ok = ok && WriteAll(f, slide.data(), slide.size());
  if (fclose(f) != 0) ok = false;
  return ok ? 0 : Fail("cannot write", path);
}

// One slide of exactly 1024 bytes: the 31-byte header, a colour, 123 vectors, an offset
// vector and the end-of-file record.
std::string Slide(long index) {
  SlideWriter slide(799, 599, 800.0 / 600, 2);
  slide.Colour((int)(1 + index % 6));
  // A star of 123 spokes, turned a little further for each slide.
  for (int k = 0; k < 123; ++k) {
    const double a = 6.283185307 * k / 123 + index * 0.01;
    const int r = 120 + (int)((k * 37 + index) % 150);
    slide.Vector(400, 300, 400 + (int)(r * cos(a)), 300 + (int)(r * sin(a) * 0.9));
  }
  slide.OffsetVector(16, 10, 0, 0);  // (416, 310) - (400, 300) from the last point
  return slide.End();
}

int MakeSlides(const char* dir, long count) {
  for (long i = 0; i < count; ++i) {
    char path[4096];
    snprintf(path, sizeof path, "%s/S%04ld.sld", dir, i + 1);
    const std::string slide = Slide(i);
    FILE* f = fopen(path, "wb");
    if (f == nullptr) return Fail("cannot create", path);
    bool ok = WriteAll(f, slide.data(), slide.size());
    if (fclose(f) != 0) ok = false;
    if (!ok) return Fail("cannot write", path);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && strcmp(argv[1], "library") == 0)
    return MakeLibrary(argv[2], atol(argv[3]), atol(argv[4]),
                       argc >= 6 && strcmp(argv[5], "block") == 0);
  if (argc == 4 && strcmp(argv[1], "random") == 0) return MakeRandom(argv[2], atol(argv[3]));
  if (argc == 4 && strcmp(argv[1], "text") == 0) return MakeText(argv[2], atol(argv[3]));
  if (argc == 4 && strcmp(argv[1], "slides") == 0) return MakeSlides(argv[2], atol(argv[3]));
  if (argc == 5 && strcmp(argv[1], "records") == 0)
    return MakeRecordLibrary(argv[2], atol(argv[3]), atol(argv[4]));
  fprintf(stderr,
          "usage: bench_makelib library PATH COUNT MEMBER_SIZE [block]\n"
          "       bench_makelib random PATH SIZE\n"
          "       bench_makelib text PATH SIZE\n"
          "       bench_makelib slides DIR COUNT\n"
          "       bench_makelib records PATH COUNT SIZE\n");
  return 2;
}
