// output_buffer: a buffered writer over a file descriptor, or over a file that it opens by
// name. Puts collect bytes in the buffer; a put that would bring the pending count to `size`
// or more first writes out what is pending (without fsync). flush, close, seek with pending
// bytes and the two end-positioning operations write and fsync.
//
// The destructor neither writes the pending bytes nor closes the descriptor: call close() (or
// flush()) first. Pending bytes always belong at the descriptor's current position.
#pragma once

#include <cstdint>

#include "input_buffer.h"

class output_buffer {
 public:
  // Allocates its own buffer of `size` bytes over the caller's descriptor.
  output_buffer(int size, int fd);
  // Uses the caller's storage of `size` bytes, which must outlive the object.
  output_buffer(int size, int fd, unsigned char* storage);
  // Opens path with O_CREAT | O_RDWR, mode 0600, without truncating: writes start at offset 0
  // over the old contents. When the open fails it prints "\n Can not open file: <path>",
  // waits for one character on standard input and ends the process with exit(4000).
  output_buffer(const char* path, int size);
  // As above with the caller's open flags (O_CREAT, O_TRUNC, O_APPEND... are the caller's
  // choice). The access mode is always O_RDWR: an O_RDONLY or O_WRONLY in flags is replaced.
  output_buffer(const char* path, int size, int flags);
  // Frees an owned buffer. Pending bytes are lost and the descriptor stays open.
  ~output_buffer();
  output_buffer(const output_buffer&) = delete;
  output_buffer& operator=(const output_buffer&) = delete;

  // Puts. A put of more than `size` bytes writes the pending bytes and then its own bytes
  // straight to the descriptor, leaving the buffer empty.
  void PutByte(int c);        // the low byte of c
  void Put16(int v);          // the low 16 bits of v, in the machine's byte order
  void Put32(int32_t v);      // the 4 bytes of v in memory order
  void Put32(uint32_t v);
  void Put32(float v);
  void Put64(int64_t v);      // the 8 bytes of v in memory order
  void Put64(uint64_t v);
  void Put64(double v);
  void PutString(const char* s);  // strlen(s) bytes, without the NUL
  void PutLine(const char* s);    // s, then "\r\n"
  void BlockWrite(const void* src, unsigned n);

  // Writes the pending bytes, fsyncs the descriptor (even when nothing was pending).
  void flush();
  // Flushes when bytes are pending, then positions the descriptor and the counter at o.
  void seek(int o);
  // Flush, then position so that the next put overwrites the file's last byte (or its last two
  // bytes). The counter becomes that position, the file length less one (or two). On a file
  // shorter than that, both go to offset 0.
  void seek_last_byte();
  void seek_last_two_bytes();
  int tell() const { return offset; }
  // Switches to another descriptor: pending bytes are dropped, the old descriptor is not
  // closed, and the counter restarts at 0.
  void attach(int fd);
  // Flush, then close the descriptor; prints a message (CP866) and errno when close() fails.
  void close();

  // Appends the whole file of `in` to `out`, starting over out's last byte (at offset 0 when
  // out is empty). The copy goes descriptor to descriptor through in's buffer storage. out
  // then stands at the end of its file and its counter is the file length (an empty input
  // leaves out as it was); in is left at the end of its file with an empty buffer.
  static input_buffer& AppendInput(input_buffer& in, output_buffer& out);

 private:
  void Put(const void* src, unsigned k);
  void WritePending();
  void SeekFromEnd(int back);
  void OpenOrExit(const char* path, int flags);

  unsigned char* buf;
  int fd;
  unsigned size;
  unsigned len;
  int offset;
  unsigned own_buf;
};
