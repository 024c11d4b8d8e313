/*
 * Gathers small writes in memory and passes them to a file descriptor in larger runs. The typed
 * puts all funnel into Put, which advances len and offset together; WritePending later resets len
 * alone, since offset already counts the pending bytes. Repositioning and AppendInput first empty
 * the buffer, because pending bytes belong at the old descriptor position.
 */
#include "output_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fileio.h"

namespace {

// "\noutput_buffer::ОШИБКА ПРИ ЗАКРЫТИИ БУФЕРИРОВАННОГО ФАЙЛА" in CP866, the code page the
// tools have always printed.
const char kCloseFailed[] =
    "\noutput_buffer::\x8E\x98\x88\x81\x8A\x80 \x8F\x90\x88 \x87\x80\x8A\x90\x9B\x92\x88\x88 "
    "\x81\x93\x94\x85\x90\x88\x90\x8E\x82\x80\x8D\x8D\x8E\x83\x8E \x94\x80\x89\x8B\x80";

// A size of zero or less still requests one byte, because malloc(0) may return null.
unsigned char* AllocateBuffer(int size) {
  return static_cast<unsigned char*>(malloc(size > 0 ? (size_t)size : 1));
}

// A negative size becomes 0 instead of wrapping to a huge unsigned value, so Put sends every
// non-empty put straight to the descriptor.
unsigned BufferSize(int size) { return size > 0 ? (unsigned)size : 0; }

}  // namespace

output_buffer::output_buffer(int size_, int fd_)
    : buf(AllocateBuffer(size_)), fd(fd_), size(BufferSize(size_)), len(0), offset(0),
      own_buf(1) {}

output_buffer::output_buffer(int size_, int fd_, unsigned char* storage)
    : buf(storage), fd(fd_), size(BufferSize(size_)), len(0), offset(0), own_buf(0) {}

output_buffer::output_buffer(const char* path, int size_)
    : buf(AllocateBuffer(size_)), fd(-1), size(BufferSize(size_)), len(0), offset(0),
      own_buf(1) {
  OpenOrExit(path, O_CREAT);
}

output_buffer::output_buffer(const char* path, int size_, int flags)
    : buf(AllocateBuffer(size_)), fd(-1), size(BufferSize(size_)), len(0), offset(0),
      own_buf(1) {
  OpenOrExit(path, flags);
}

output_buffer::~output_buffer() {
  if (own_buf && buf) free(buf);
}

void output_buffer::OpenOrExit(const char* path, int flags) {
  // The access mode is a field, not independent bits, so it is cleared before O_RDWR is set. The
  // 0600 matters only when the open creates the file.
  fd = open(path, (flags & ~O_ACCMODE) | O_RDWR, 0600);
  if (fd >= 0) return;
  printf("\n Can not open file: %s", path);
  fflush(stdout);
  getchar();
  exit(4000);
}

void output_buffer::WritePending() {
  WriteFully(fd, buf, len);
  len = 0;
}

void output_buffer::Put(const void* src, unsigned k) {
  // The sum is widened so it cannot wrap. With size 16 and len 10, k = 5 is just stored, while k =
  // 6 reaches 16, so the 10 bytes go out and the 6 are stored. k = 16 fills the emptied buffer
  // exactly; k = 17 bypasses it.
  if ((unsigned long long)len + k >= size) {
    if (len > 0) WritePending();
    if (k > size) {
      // Too big for the buffer at all: it goes straight to the descriptor, behind the
      // pending bytes just written.
      WriteFully(fd, src, k);
      offset += (int)k;
      return;
    }
  }
  memcpy(buf + len, src, k);
  len += k;
  offset += (int)k;
}

void output_buffer::PutByte(int c) {
  unsigned char b = (unsigned char)c;
  Put(&b, 1);
}

void output_buffer::Put16(int v) {
  uint16_t w = (uint16_t)v;
  Put(&w, 2);
}

void output_buffer::Put32(int32_t v) { Put(&v, 4); }
void output_buffer::Put32(uint32_t v) { Put(&v, 4); }
void output_buffer::Put32(float v) { Put(&v, 4); }
void output_buffer::Put64(int64_t v) { Put(&v, 8); }
void output_buffer::Put64(uint64_t v) { Put(&v, 8); }
void output_buffer::Put64(double v) { Put(&v, 8); }

void output_buffer::PutString(const char* s) { Put(s, (unsigned)strlen(s)); }

void output_buffer::PutLine(const char* s) {
  PutString(s);
  PutString("\r\n");
}

void output_buffer::BlockWrite(const void* src, unsigned n) { Put(src, n); }

void output_buffer::flush() {
  WritePending();
  fsync(fd);
}

void output_buffer::seek(int o) {
  if (len > 0) flush();
  len = 0;
  offset = o;
  lseek(fd, o, SEEK_SET);
}

void output_buffer::SeekFromEnd(int back) {
  flush();
  len = 0;
  // Measured after the flush, so the length includes bytes that were pending. Length 10 with back
  // 2 gives target 8; length 1 gives 0.
  int length = filelength(fd);
  int target = length > back ? length - back : 0;
  lseek(fd, target, SEEK_SET);
  offset = target;
}

void output_buffer::seek_last_byte() { SeekFromEnd(1); }

void output_buffer::seek_last_two_bytes() { SeekFromEnd(2); }

void output_buffer::attach(int fd_) {
  fd = fd_;
  len = 0;
  offset = 0;
}

void output_buffer::close() {
  flush();
  if (::close(fd) != 0) {
    // Saved first, because printf may change errno.
    int e = errno;
    printf("%s", kCloseFailed);
    printf("\n errno = %d", e);
  }
}

input_buffer& output_buffer::AppendInput(input_buffer& in, output_buffer& out) {
  in.seek(0);
  out.seek_last_byte();
  for (;;) {
    ssize_t r;
    do {
      r = read(in.fd, in.buf, in.size);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) break;  // end of data, or a read error: what was copied stays
    // Bypasses out's buffer, which seek_last_byte has already emptied, so byte order holds.
    WriteFully(out.fd, in.buf, (size_t)r);
    if ((unsigned)r < in.size) break;
  }
  // The writer goes on at the end of the file. Only an empty input leaves the descriptor
  // short of it, on the last byte that nothing replaced.
  out.offset = filelength(out.fd);
  lseek(out.fd, 0, SEEK_END);
  in.offset = in.length;
  in.pos = in.len = 0;
  return in;
}
