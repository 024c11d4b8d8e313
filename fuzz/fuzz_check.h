// What the fuzz targets share: a check that stops the run with a message (libFuzzer keeps the
// input that caused it), a memory file holding the fuzz bytes, and the feeding of a push reader
// piece by piece.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(cond)                                                               \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);         \
      abort();                                                                         \
    }                                                                                  \
  } while (0)

// A descriptor at offset 0 of an anonymous memory file with the given bytes.
inline int MemoryFile(const std::string& bytes) {
  int fd = memfd_create("fuzz", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    FUZZ_CHECK(w > 0);
    done += (size_t)w;
  }
  FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);
  return fd;
}

// The same, but over one of a few memory files made once and rewritten for each input, which
// saves creating a file per input. The descriptor returned is a dup, so closing it is fine.
inline int ReusedMemoryFile(unsigned slot, const std::string& bytes) {
  static int files[4] = {-1, -1, -1, -1};
  slot %= 4;
  if (files[slot] < 0) files[slot] = MemoryFile("");
  const int fd = files[slot];
  FUZZ_CHECK(ftruncate(fd, 0) == 0);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = pwrite(fd, bytes.data() + done, bytes.size() - done, (off_t)done);
    FUZZ_CHECK(w > 0);
    done += (size_t)w;
  }
  FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);
  const int copy = dup(fd);
  FUZZ_CHECK(copy >= 0);
  return copy;
}

// The messages of the code under test go to standard output, and fast_BlockRead and skip wait
// for a character on standard input at the end of the data: give them /dev/null for both.
inline void QuietStandardStreams() {
  FUZZ_CHECK(freopen("/dev/null", "r", stdin) != nullptr);
  FUZZ_CHECK(freopen("/dev/null", "w", stdout) != nullptr);
}

// Hands the bytes to reader.Feed in pieces of `piece` bytes (0: all at once), as a file read in
// pieces would, until the reader refuses one.
template <typename Reader>
void FeedInPieces(Reader& reader, const unsigned char* data, size_t size, size_t piece) {
  bool fed = true;
  for (size_t at = 0; fed && at < size;) {
    const size_t n = piece == 0 ? size : std::min(piece, size - at);
    fed = reader.Feed(data + at, n);
    at += n;
  }
}
