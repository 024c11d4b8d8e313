// bench_makelib: writes the input files of the end-to-end benchmarks.
//
//   bench_makelib library PATH COUNT MEMBER_SIZE [block]
//       a library of COUNT members of MEMBER_SIZE bytes each (names M0000001 ...); with
//       "block", each member is an 8-byte block prefix followed by MEMBER_SIZE - 8 bytes
//   bench_makelib random PATH SIZE      SIZE pseudo-random bytes (a slide stand-in)
//   bench_makelib text PATH SIZE        SIZE bytes of drawing-like text lines (compressible)
//
// The contents are deterministic, so every run of a benchmark reads the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libformat.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && strcmp(argv[1], "library") == 0)
    return MakeLibrary(argv[2], atol(argv[3]), atol(argv[4]),
                       argc >= 6 && strcmp(argv[5], "block") == 0);
  if (argc == 4 && strcmp(argv[1], "random") == 0) return MakeRandom(argv[2], atol(argv[3]));
  if (argc == 4 && strcmp(argv[1], "text") == 0) return MakeText(argv[2], atol(argv[3]));
  fprintf(stderr,
          "usage: bench_makelib library PATH COUNT MEMBER_SIZE [block]\n"
          "       bench_makelib random PATH SIZE\n"
          "       bench_makelib text PATH SIZE\n");
  return 2;
}
