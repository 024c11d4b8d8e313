// Fuzz target: the library reader and validator on arbitrary bytes. Besides crashes, hangs and
// leaks, it checks the verdict against a plain model of the layout: the reader accepts exactly
// the files whose directory ends with a terminating entry and whose members are contiguous
// from the end of the directory to the end of the file, and what it reports then adds up.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "libreader.h"

namespace {

uint32_t Le32(const std::string& s, size_t at) {
  return (uint32_t)(unsigned char)s[at] | ((uint32_t)(unsigned char)s[at + 1] << 8) |
         ((uint32_t)(unsigned char)s[at + 2] << 16) | ((uint32_t)(unsigned char)s[at + 3] << 24);
}

// The layout rules, written out without the project's code. Offsets are signed 32-bit.
bool ModelAccepts(const std::string& s, std::vector<int64_t>* offsets) {
  if (s.size() < 68) return false;
  size_t at = 32;
  for (;; at += 36) {
    if (at + 36 > s.size()) return false;
    if (s[at] == '\0') break;
    offsets->push_back((int32_t)Le32(s, at + 32));
  }
  const int64_t data_start = (int64_t)at + 36, length = (int64_t)s.size();
  if (offsets->empty()) return length == data_start;
  if ((*offsets)[0] != data_start) return false;
  for (size_t i = 1; i < offsets->size(); ++i)
    if ((*offsets)[i] < (*offsets)[i - 1]) return false;
  return offsets->back() <= length;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietStandardStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  int fd = ReusedMemoryFile(0, bytes);
  LibraryDirectory dir;
  std::string problem;
  const bool accepted = ReadLibraryDirectory(fd, &dir, &problem);
  close(fd);

  std::vector<int64_t> offsets;
  const bool model = ModelAccepts(bytes, &offsets);
  FUZZ_CHECK(accepted == model);
  if (!accepted) {
    // One sentence: not empty, no leading newline, no final period.
    FUZZ_CHECK(!problem.empty() && problem[0] != '\n' && problem.back() != '.');
    return 0;
  }
  FUZZ_CHECK(dir.file_length == (int32_t)size);
  FUZZ_CHECK(dir.members.size() == offsets.size());
  FUZZ_CHECK(dir.data_start == (int32_t)(32 + 36 * (offsets.size() + 1)));
  int64_t next = dir.data_start;
  for (size_t i = 0; i < dir.members.size(); ++i) {
    const LibraryMember& m = dir.members[i];
    FUZZ_CHECK(m.offset == offsets[i] && m.offset == next && m.length >= 0);
    FUZZ_CHECK(!m.name.empty() && m.name.size() <= 31);
    FUZZ_CHECK(memcmp(m.name.data(), bytes.data() + 32 + 36 * i, m.name.size()) == 0);
    next = (int64_t)m.offset + m.length;
  }
  FUZZ_CHECK(next == (int64_t)size);
  return 0;
}
