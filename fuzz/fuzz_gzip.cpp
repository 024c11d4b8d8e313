// Fuzz target: the gzip data of a block member on arbitrary bytes. Besides crashes, hangs and
// leaks, it checks that the streaming inflation gives the same verdict, problem, size and
// bytes whatever pieces the data comes in; that what it accepts compresses and inflates back
// to the same bytes; and that the check of a whole block member in a library (prefix, then the
// gzip data read from the file in pieces, as list and verify do it) agrees with it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "blockdata.h"
#include "fuzz_check.h"
#include "libfile.h"
#include "libformat.h"

namespace {

// Inflation is capped: 64 KiB of input can inflate to some 66 MB, which is slow to fuzz.
constexpr size_t kMaxOutput = 8u << 20;

struct Inflated {
  bool sound = false;
  bool capped = false;
  std::string problem;
  uint64_t total = 0;
  std::string bytes;
};

Inflated Inflate(const unsigned char* data, size_t size, size_t piece) {
  Inflated r;
  GzipInflater inflater([&](const unsigned char* out, size_t n) {
    r.bytes.append(reinterpret_cast<const char*>(out), n);
    r.capped = r.bytes.size() > kMaxOutput;
    return !r.capped;
  });
  FeedInPieces(inflater, data, size, piece);
  r.sound = inflater.Finish();
  r.problem = inflater.problem();
  r.total = inflater.total();
  FUZZ_CHECK(r.total == r.bytes.size());
  FUZZ_CHECK(r.sound || r.capped == inflater.sink_stopped());
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietStandardStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Inflated whole = Inflate(data, size, 0);
  if (whole.capped) return 0;
  FUZZ_CHECK(whole.sound || !whole.problem.empty());
  const size_t cut = size > 3 ? 1 + data[3] % 61 : 1;
  for (size_t piece : {(size_t)1, cut}) {
    const Inflated pieces = Inflate(data, size, piece);
    FUZZ_CHECK(pieces.sound == whole.sound && pieces.problem == whole.problem);
    FUZZ_CHECK(pieces.bytes == whole.bytes);
  }

  if (whole.sound) {
    std::vector<unsigned char> again;
    std::string problem;
    FUZZ_CHECK(DeflateGzip(reinterpret_cast<const unsigned char*>(whole.bytes.data()),
                           whole.bytes.size(), "fuzz.dxs", &again, &problem));
    uint64_t total = 0;
    std::string round_trip;
    FUZZ_CHECK(InflateGzip(again.data(), again.size(),
                           [&](const unsigned char* out, size_t n) {
                             round_trip.append(reinterpret_cast<const char*>(out), n);
                             return true;
                           },
                           &total, &problem));
    FUZZ_CHECK(round_trip == whole.bytes);
  }

  // The same data as the one block member of a library, checked from the file.
  std::vector<unsigned char> member(kBlockPrefixSize + size);
  EncodeBlockPrefix(member.data(), (uint32_t)size);
  std::copy(data, data + size, member.begin() + kBlockPrefixSize);
  std::string library(reinterpret_cast<const char*>(kLibraryHeader), kLibraryHeaderSize);
  unsigned char entry[kDirEntrySize];
  EncodeDirEntry(entry, "BLOCK", kEmptyLibrarySize + kDirEntrySize);
  library.append(reinterpret_cast<const char*>(entry), kDirEntrySize);
  library.append(kDirEntrySize, '\0');
  library.append(member.begin(), member.end());
  const int fd = ReusedMemoryFile(0, library);
  LibraryMember m;
  m.name = "BLOCK";
  m.offset = kEmptyLibrarySize + kDirEntrySize;
  m.length = (int32_t)member.size();
  const MemberReport report = ExamineMember(fd, m);
  close(fd);
  FUZZ_CHECK(report.readable);
  FUZZ_CHECK(report.kind == MemberKind::kBlock);
  FUZZ_CHECK(report.sound == whole.sound);
  FUZZ_CHECK(report.compressed == size);
  if (whole.sound) FUZZ_CHECK(report.uncompressed == whole.total);
  if (!whole.sound) FUZZ_CHECK(report.problem == whole.problem);
  return 0;
}
