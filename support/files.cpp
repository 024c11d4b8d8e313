#include "files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

int FileExists(const char* path) { return access(path, F_OK) == 0 ? 1 : 0; }

int IsReadable(const char* path) {
  FILE* f = fopen(path, "r");
  if (f == nullptr) return 0;
  fclose(f);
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
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  int s = filelength(path);
  if (s < 0) return nullptr;
  FILE* f = fopen(path, "r");
  if (f == nullptr) return nullptr;
  unsigned char* block = static_cast<unsigned char*>(malloc(s > 0 ? (size_t)s : 1));
  if (block == nullptr) {
    fclose(f);
    return nullptr;
  }
  size_t got = fread(block, 1, (size_t)s, f);
  // One more byte means the file grew while we read it: not the file that was measured.
  bool whole = got == (size_t)s && fgetc(f) == EOF && !ferror(f);
  fclose(f);
  if (!whole) {
    free(block);
    return nullptr;
  }
  *size = s;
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
