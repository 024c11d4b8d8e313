// input_buffer: a buffered reader over a descriptor that the caller opened. It delivers bytes,
// blocks, lines, pointers into its buffer and blocks copied into fresh memory, and keeps the
// file offset of the next byte it delivers.
//
// Invariant: `offset` is the file offset of buf[pos], and the descriptor stands at
// offset - pos + len, the end of the buffered block, so refills read on without seeking.
// A read() that fails is taken as the end of the data.
#pragma once

// Size of the file behind fd (fstat), or -1 after printing a message when fstat fails
// (and -1 without one for a size beyond the int range).
int filelength(int fd);

class abstract_input_buffer {
 public:
  virtual int GetByte() = 0;
  virtual void BlockRead(unsigned char* dst, int n, int* count) = 0;
  virtual int MemBlockRead(unsigned char* dst, unsigned start, int n) = 0;

 protected:
  // Objects are destroyed as input_buffer, never through the base.
  ~abstract_input_buffer() = default;
};

class input_buffer : public abstract_input_buffer {
 public:
  // Allocates its own buffer of `size` bytes; the descriptor is assumed to stand at offset 0.
  input_buffer(int size, int fd);
  // Uses the caller's storage of `size` bytes, which must outlive the object.
  input_buffer(int size, int fd, unsigned char* storage);
  // Frees an owned buffer. Never closes the descriptor: call close() first.
  ~input_buffer();
  input_buffer(const input_buffer&) = delete;
  input_buffer& operator=(const input_buffer&) = delete;

  // The next byte as 0..255, or -1 at the end of the data. Does not look at `length`.
  // Inline, so that reading byte by byte costs about what getc_unlocked does.
  int GetByte() override {
    if (pos == len) return GetByteAfterRefill();
    ++offset;
    return buf[pos++];
  }
  // Copies up to n bytes to dst, stopping at the end of the data or at `length`;
  // *count receives the number copied.
  void BlockRead(unsigned char* dst, int n, int* count) override;
  // Copies buf[start .. start+n) to dst and returns n; returns 1 and copies nothing when the
  // range does not lie inside the buffer storage. Touches neither the file nor the position.
  int MemBlockRead(unsigned char* dst, unsigned start, int n) override;

  // Reads one line, or at most n characters, into dst (which holds n + 1 bytes) and
  // NUL-terminates it. Returns null at the end of the data and when the line begins with
  // prefix (an empty prefix matches every line); otherwise dst. n < 1 returns null and
  // reads nothing.
  char* ReadLine(char* dst, int n, const char* prefix);
  // Makes n contiguous bytes available in the buffer, consumes them and returns a pointer to
  // them. Returns null (after a message and a wait for one character on standard input) at
  // the end of the data, and null without reading when n exceeds the buffer size.
  unsigned char* fast_BlockRead(unsigned n);
  // Consumes n bytes without copying them; at the end of the data it prints a message, waits
  // for one character and still advances. n above the buffer size is refused: nothing moves.
  void skip(unsigned n);
  // Steps back one byte.
  void unget();
  // Positions at absolute file offset o and measures the file again.
  void seek(int o);
  // Loads the buffer and rewinds to the start of the buffered block; 1 when it is the last one.
  int fill();
  int eof() const { return offset >= length ? 1 : 0; }
  int tell() const { return offset; }
  int update_length();
  // Switches to another open descriptor (the old one is not closed); returns the new length.
  int attach(int fd);
  // Closes the descriptor; prints a message when close() fails.
  void close();
  // Reads up to n bytes from the current offset into memory from malloc (the caller frees it).
  // *got receives the count; *block is left untouched when nothing was read. Returns 0.
  int ReadAlloc(int n, unsigned char** block, int* got);
  // Copies up to n bytes from the current offset into the file at path (created or truncated).
  // Returns 0, or -1 when the file cannot be opened.
  int CopyToFile(int n, const char* path);

  friend class output_buffer;

 private:
  int refill();  // len = read(fd, buf, size), pos = 0; returns len
  int GetByteAfterRefill();  // GetByte with an exhausted buffer

  unsigned char* buf;
  int fd;
  unsigned size;
  unsigned len;
  unsigned pos;
  int offset;
  int length;
  unsigned own_buf;
};
