#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fileio.h"

int FileExists(const char* path) { return access(path, F_OK) == 0 ? 1 : 0; }

int IsReadable(const char* path) {
  // The same answer as an fopen for reading, without waiting for a writer as that open would
  // on a FIFO.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

int filelength(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) {
    printf("\nError during fstat call in filelength proc.");
    return -1;
  }
  if (st.st_size > INT_MAX) return -1;
  return (int)st.st_size;
}

unsigned char* ReadWholeFile(int* size, const char* path) {
  if (!IsReadable(path)) return nullptr;
  std::string problem;
  FdGuard fd(OpenRegularFile(path, &problem));  // a FIFO or device is no member
  if (!fd.valid()) return nullptr;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || st.st_size > INT_MAX) return nullptr;
  const size_t s = (size_t)st.st_size;
  unsigned char* block = static_cast<unsigned char*>(malloc(s > 0 ? s : 1));
  if (block == nullptr) return nullptr;
  // One more byte means the file grew while we read it: not the file that was measured.
  unsigned char extra;
  const bool whole = ReadFully(fd.get(), block, s) == (ssize_t)s && ReadFully(fd.get(), &extra, 1) == 0;
  if (!whole) {
    free(block);
    return nullptr;
  }
  *size = (int)s;
  return block;
}

int AppendBytesToFile(const char* path, const unsigned char* data, int n) {
  FILE* f = fopen(path, "a");
  if (f == nullptr) return -1;
  setvbuf(f, nullptr, _IONBF, 0);
  bool ok = true;
  if (n > 0 && fwrite(data, 1, (size_t)n, f) != (size_t)n) ok = false;
  if (fflush(f) != 0) ok = false;
  if (fsync(fileno(f)) != 0) ok = false;
  if (fclose(f) != 0) ok = false;
  return ok ? 0 : -1;
}
