#include "input_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

namespace {

// Messages are CP866 bytes, the code page the tools have always printed.
// "input_buffer:: затребовано чтение fast_BlockRead при достигнутом EOF"
const char kFastReadAtEof[] =
    "input_buffer:: \xA7\xA0\xE2\xE0\xA5\xA1\xAE\xA2\xA0\xAD\xAE \xE7\xE2\xA5\xAD\xA8\xA5"
    " fast_BlockRead \xAF\xE0\xA8 \xA4\xAE\xE1\xE2\xA8\xA3\xAD\xE3\xE2\xAE\xAC EOF";
// "input_buffer:: затребовано skip при достигнутом EOF"
const char kSkipAtEof[] =
    "input_buffer:: \xA7\xA0\xE2\xE0\xA5\xA1\xAE\xA2\xA0\xAD\xAE"
    " skip \xAF\xE0\xA8 \xA4\xAE\xE1\xE2\xA8\xA3\xAD\xE3\xE2\xAE\xAC EOF";
// "\ninput_buffer::ОШИБКА ПРИ ЗАКРЫТИИ БУФЕРИРОВАННОГО ФАЙЛА"
const char kCloseFailed[] =
    "\ninput_buffer::\x8E\x98\x88\x81\x8A\x80 \x8F\x90\x88 \x87\x80\x8A\x90\x9B\x92\x88\x88 "
    "\x81\x93\x94\x85\x90\x88\x90\x8E\x82\x80\x8D\x8D\x8E\x83\x8E \x94\x80\x89\x8B\x80";

void WaitForKey() {
  fflush(stdout);
  getchar();
}

}  // namespace

int filelength(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    printf("\nError during fstat call in filelength proc.");
    return -1;
  }
  if (st.st_size > INT_MAX) return -1;  // beyond what the 32-bit offsets address
  return (int)st.st_size;
}

input_buffer::input_buffer(int size_, int fd_)
    : input_buffer(size_, fd_, static_cast<unsigned char*>(malloc(size_ > 0 ? (size_t)size_ : 1))) {
  own_buf = 1;
}

input_buffer::input_buffer(int size_, int fd_, unsigned char* storage)
    : buf(storage),
      fd(fd_),
      size(size_ > 0 ? (unsigned)size_ : 0),
      len(0),
      pos(0),
      offset(0),
      length(filelength(fd_)),
      own_buf(0) {}

input_buffer::~input_buffer() {
  if (own_buf && buf) free(buf);
}

int input_buffer::refill() {
  ssize_t r;
  do {
    r = read(fd, buf, size);
  } while (r < 0 && errno == EINTR);
  len = r > 0 ? (unsigned)r : 0;
  pos = 0;
  return (int)len;
}

int input_buffer::GetByteAfterRefill() {
  if (refill() == 0) return -1;
  ++offset;
  return buf[pos++];
}

void input_buffer::BlockRead(unsigned char* dst, int n, int* count) {
  int i = 0;
  while (i < n) {
    if (pos == len && refill() == 0) break;
    if (offset >= length) break;
    // Copy the run that is both buffered and inside the length limit in one go.
    unsigned run = len - pos;
    if ((unsigned)(n - i) < run) run = (unsigned)(n - i);
    if ((long long)length - offset < (long long)run) run = (unsigned)(length - offset);
    memcpy(dst + i, buf + pos, run);
    pos += run;
    offset += (int)run;
    i += (int)run;
  }
  *count = i;
}

int input_buffer::MemBlockRead(unsigned char* dst, unsigned start, int n) {
  // Compare without wrapping: start + n may not fit an unsigned.
  if (n < 0 || start > size || (unsigned)n > size - start) return 1;
  memcpy(dst, buf + start, (size_t)n);
  return n;
}

char* input_buffer::ReadLine(char* dst, int n, const char* prefix) {
  if (n < 1) return nullptr;
  int i = 0;
  for (;;) {
    if (pos == len && refill() == 0) return nullptr;
    unsigned char c = buf[pos];
    dst[i] = (char)c;
    ++pos;
    ++offset;
    ++i;
    if (i >= n || c == '\n') break;
  }
  dst[i] = '\0';
  if (prefix != nullptr && strncmp(dst, prefix, strlen(prefix)) == 0 &&
      strlen(dst) >= strlen(prefix))
    return nullptr;
  return dst;
}

unsigned char* input_buffer::fast_BlockRead(unsigned n) {
  if (n > size) return nullptr;
  if ((unsigned long long)pos + n >= len) {
    lseek(fd, offset, SEEK_SET);
    if (refill() == 0) {
      printf("%s", kFastReadAtEof);
      WaitForKey();
      return nullptr;
    }
  }
  unsigned p = pos;
  pos += n;
  offset += (int)n;
  return buf + p;
}

void input_buffer::skip(unsigned n) {
  if (n > size) return;
  if ((unsigned long long)pos + n >= len) {
    lseek(fd, offset, SEEK_SET);
    if (refill() == 0) {
      printf("%s", kSkipAtEof);
      WaitForKey();
      offset += (int)n;  // the buffer stays empty; the next read tries the descriptor again
      return;
    }
  }
  pos += n;
  offset += (int)n;
}

void input_buffer::unget() {
  if (pos > 0) {
    --pos;
    --offset;
    return;
  }
  --offset;
  if (offset < 0) offset = 0;
  seek(offset);
}

void input_buffer::seek(int o) {
  len = pos = 0;
  offset = o;
  length = filelength(fd);
  lseek(fd, o, SEEK_SET);
}

int input_buffer::fill() {
  if (pos == len) {
    // The refill starts where the buffered block ended, which is the next byte's offset.
    refill();
  } else {
    // Rewind to the start of the buffered block.
    offset -= (int)pos;
    pos = 0;
    return len < size ? 1 : 0;
  }
  pos = 0;
  return len < size ? 1 : 0;
}

int input_buffer::update_length() {
  length = filelength(fd);
  return length;
}

int input_buffer::attach(int fd_) {
  fd = fd_;
  length = filelength(fd);
  len = pos = 0;
  offset = 0;
  return length;
}

void input_buffer::close() {
  if (::close(fd) != 0) {
    int e = errno;
    printf("%s", kCloseFailed);
    printf("\n errno = %d", e);
  }
}

int input_buffer::ReadAlloc(int n, unsigned char** block, int* got) {
  // Growing by chunks of at most 2000 bytes, with the block sized to the data after each.
  enum { kChunk = 2000 };
  unsigned char scratch[kChunk];
  // A chunk that BlockRead would take whole from the buffer is copied from there directly,
  // without the detour through the scratch area. Only for a plain input_buffer: a derived
  // class's BlockRead is always called.
  const bool plain = typeid(*this) == typeid(input_buffer);
  int chunk = kChunk;
  int remaining = n;
  int total = 0;
  for (int k = 0;; ++k) {
    if (remaining < chunk) chunk = remaining;
    int count = 0;
    const unsigned char* data = scratch;
    if (plain && chunk > 0 && pos == len && refill() == 0) break;  // BlockRead's first step
    if (plain && chunk > 0 && len - pos >= (unsigned)chunk && offset < length &&
        (long long)length - offset >= chunk) {
      data = buf + pos;
      pos += (unsigned)chunk;
      offset += chunk;
      count = chunk;
    } else {
      BlockRead(scratch, chunk, &count);
    }
    if (count <= 0) break;
    unsigned char* grown = static_cast<unsigned char*>(
        k == 0 ? malloc((size_t)count) : realloc(*block, (size_t)total + (size_t)count));
    if (grown == nullptr) break;  // keep what was gathered so far
    *block = grown;
    memcpy(*block + total, data, (size_t)count);
    total += count;
    remaining -= count;
    if (remaining <= 0 || count < chunk) break;
  }
  *got = total;
  return 0;
}

int input_buffer::CopyToFile(int n, const char* path) {
  FILE* out = fopen(path, "w");
  if (out == nullptr) return -1;
  enum { kChunk = 2000 };
  unsigned char scratch[kChunk];
  int remaining = n;
  while (remaining > 0) {
    int want = remaining < kChunk ? remaining : kChunk;
    int count = 0;
    BlockRead(scratch, want, &count);
    if (count <= 0) break;
    fwrite(scratch, 1, (size_t)count, out);
    remaining -= count;
    if (count < want) break;
  }
  fflush(out);
  fclose(out);
  return 0;
}
