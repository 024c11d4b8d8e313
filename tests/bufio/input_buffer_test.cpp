// The buffered reader over real files in a scratch directory.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_buffer.h"
#include "testutil.h"

namespace {

// A file with the given bytes, opened read-only for one test.
class ReaderFile {
 public:
  // Writes the bytes first and opens the file afterwards, so the descriptor starts at position 0
  // with the full length in place.
  explicit ReaderFile(const std::string& bytes) {
    path_ = dir_ / "data";
    testutil::WriteFile(path_, bytes);
    fd_ = open(path_.c_str(), O_RDONLY);
    EXPECT_GE(fd_, 0);
  }
  // The descriptor is closed here, before the members, and with them the scratch directory, are
  // destroyed.
  ~ReaderFile() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Uses a second descriptor with a position of its own, so growing the file does not move the one
  // the reader is using.
  void Append(const std::string& more) {
    int w = open(path_.c_str(), O_WRONLY | O_APPEND);
    ASSERT_EQ(write(w, more.data(), more.size()), (ssize_t)more.size());
    close(w);
  }

 private:
  testutil::TempDir dir_;
  std::string path_;
  int fd_ = -1;
};

// The byte at position i is the digit i % 10, so data taken from a wrong position shows up unless
// it is off by a multiple of ten.
std::string Digits(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char('0' + i % 10);
  return s;
}

TEST(InputBuffer, EmptyFileDeliversNothingEverywhere) {
  ReaderFile f("");
  input_buffer in(16, f.fd());
  EXPECT_EQ(in.GetByte(), -1);
  EXPECT_EQ(in.GetByte(), -1);
  unsigned char dst[8];
  // This value, like the 42 below, is one the call cannot produce here, which proves that the
  // count is set to 0 and not just left alone.
  int count = 99;
  in.BlockRead(dst, 8, &count);
  EXPECT_EQ(count, 0);
  char line[8];
  EXPECT_EQ(in.ReadLine(line, 7, nullptr), nullptr);
  unsigned char* block = reinterpret_cast<unsigned char*>(&line);  // must stay untouched
  int got = 42;
  EXPECT_EQ(in.ReadAlloc(100, &block, &got), 0);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(block, reinterpret_cast<unsigned char*>(&line));
  // At the end of the file fill gives 1; after reading a full block it gives 0, as the rewind test
  // shows.
  EXPECT_EQ(in.fill(), 1);
  EXPECT_EQ(in.eof(), 1);
}

TEST(InputBuffer, BlockReadCrossesRefillsAndStopsAtTheLength) {
  ReaderFile f("0123456789");
  // A buffer of 4 holds the ten bytes only in parts of 4, 4 and 2, so a single read has to refill
  // on the way.
  input_buffer in(4, f.fd());
  unsigned char dst[16] = {0};
  int count = 0;
  in.BlockRead(dst, 10, &count);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), 10), "0123456789");
  EXPECT_EQ(in.tell(), 10);

  in.seek(7);  // length - 3
  // Three bytes remain from position 7. The count reports them, and the rest of the request is
  // dropped without an error.
  in.BlockRead(dst, 10, &count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), 3), "789");
}

TEST(InputBuffer, GrownFileIsReadByGetByteButNotByBlockRead) {
  ReaderFile f("abcd");
  input_buffer in(64, f.fd());
  // The seek measures the file at 4 bytes, before the two more are added. BlockRead keeps to that
  // length, while GetByte goes on until the file really ends.
  in.seek(0);
  f.Append("EF");
  unsigned char dst[8];
  int count = 0;
  in.BlockRead(dst, 8, &count);
  EXPECT_EQ(count, 4);  // the length measured at the seek
  EXPECT_EQ(in.GetByte(), 'E');
  EXPECT_EQ(in.GetByte(), 'F');
  EXPECT_EQ(in.GetByte(), -1);
}

TEST(InputBuffer, ReadLineCutsLongLinesAndTestsThePrefix) {
  ReaderFile f("ABCDEFGH\nEND\nXEND\nEN\ntail");
  // The small buffer makes lines cross refills.
  input_buffer in(5, f.fd());
  char line[16];
  // The limit counts characters without the closing NUL, so the storage needs one byte more than
  // n. A line that is cut goes on in the next call: ABCDE, then FGH with its newline.
  ASSERT_NE(in.ReadLine(line, 5, nullptr), nullptr);
  EXPECT_STREQ(line, "ABCDE");
  ASSERT_NE(in.ReadLine(line, 5, nullptr), nullptr);
  EXPECT_STREQ(line, "FGH\n");
  // The matching line is used up although nothing is returned, so the next call delivers XEND. The
  // prefix counts only at the start of a line, which is why XEND passes.
  EXPECT_EQ(in.ReadLine(line, 10, "END"), nullptr);  // matches the prefix
  ASSERT_NE(in.ReadLine(line, 10, "END"), nullptr);
  EXPECT_STREQ(line, "XEND\n");
  ASSERT_NE(in.ReadLine(line, 10, "END"), nullptr);  // shorter than the prefix
  EXPECT_STREQ(line, "EN\n");
  EXPECT_EQ(in.ReadLine(line, 10, nullptr), nullptr);  // a last line without newline
  EXPECT_EQ(in.ReadLine(line, 0, nullptr), nullptr);   // n < 1 reads nothing
}

TEST(InputBuffer, EmptyPrefixMatchesEveryLine) {
  ReaderFile f("one\n");
  input_buffer in(16, f.fd());
  char line[16];
  EXPECT_EQ(in.ReadLine(line, 10, ""), nullptr);
  // The null result does not mean that nothing was read: the position has moved past the four
  // bytes of the line.
  EXPECT_EQ(in.tell(), 4);
}

TEST(InputBuffer, UngetStepsBackInsideAndAcrossTheBuffer) {
  ReaderFile f("abcdef");
  input_buffer in(16, f.fd());
  EXPECT_EQ(in.GetByte(), 'a');
  EXPECT_EQ(in.GetByte(), 'b');
  in.unget();
  EXPECT_EQ(in.GetByte(), 'b');

  in.seek(3);  // pos = 0: unget re-seeks to offset - 1
  in.unget();
  EXPECT_EQ(in.tell(), 2);
  EXPECT_EQ(in.GetByte(), 'c');

  in.seek(0);
  in.unget();  // stays at 0
  EXPECT_EQ(in.tell(), 0);
  EXPECT_EQ(in.GetByte(), 'a');
}

TEST(InputBuffer, MemBlockReadRangeLimits) {
  ReaderFile f("0123456789");
  // The limit is the buffer of 8, not the file of 10. From position 5, three bytes end at 8 and
  // are copied, while four would end at 9.
  input_buffer in(8, f.fd());
  EXPECT_EQ(in.GetByte(), '0');  // fills the buffer
  unsigned char dst[16] = {0};
  EXPECT_EQ(in.MemBlockRead(dst, 5, 3), 3);  // start + n == size copies
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), 3), "567");
  EXPECT_EQ(in.MemBlockRead(dst, 5, 4), 1);  // size + 1 is refused
  // In 32 bits this start plus 2 comes to 1, which a plain comparison of the sum with the size
  // would let through.
  EXPECT_EQ(in.MemBlockRead(dst, 0xFFFFFFFFu, 2), 1);  // a range whose end wraps
  EXPECT_EQ(in.tell(), 1);  // the position never moves
}

TEST(InputBuffer, ReadAllocGathersChunksIntoOneExactBlock) {
  const std::string data = Digits(4500);
  ReaderFile f(data);
  input_buffer in(30000, f.fd());
  unsigned char* block = nullptr;
  int got = 0;
  EXPECT_EQ(in.ReadAlloc(4500, &block, &got), 0);
  ASSERT_EQ(got, 4500);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), got), data);
  // The block belongs to the caller and is released with free.
  free(block);

  in.seek(4000);  // only 500 bytes remain
  block = nullptr;
  // The request goes past the end of the file, so the count, not the requested size, tells how
  // many bytes the block holds.
  in.ReadAlloc(2000, &block, &got);
  EXPECT_EQ(got, 500);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), got), data.substr(4000));
  free(block);
}

// ReadAlloc takes chunks that lie whole in the buffer straight from it; the result must not
// depend on where the buffer's refills fall, nor on the length limit cutting a chunk short.
TEST(InputBuffer, ReadAllocIsTheSameForEveryBufferSize) {
  const std::string data = Digits(4500);
  ReaderFile f(data);
  // The sizes lie around the 2000-byte chunk: far below it, one less, equal, one more, then the
  // file's length and more than the file.
  for (int size : {7, 1999, 2000, 2001, 4500, 30000}) {
    for (int start : {0, 1, 2500, 4000}) {
      SCOPED_TRACE("buffer " + std::to_string(size) + ", from " + std::to_string(start));
      input_buffer in(size, f.fd());
      // The readers share one descriptor, whose position is wherever the previous reader left it,
      // so each has to seek first.
      in.seek(start);
      unsigned char* block = nullptr;
      int got = 0;
      // 4500 bytes are asked for from every start, so each start but 0 runs into the end of the
      // file. From 2500, for instance, 2000 bytes arrive.
      in.ReadAlloc(4500, &block, &got);
      ASSERT_EQ(got, 4500 - start);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(block), got), data.substr(start));
      EXPECT_EQ(in.tell(), 4500);
      free(block);
    }
  }
}

// A class derived from input_buffer still sees every chunk through its own BlockRead.
TEST(InputBuffer, ReadAllocCallsAnOverriddenBlockReadForEveryChunk) {
  struct Recording : input_buffer {
    using input_buffer::input_buffer;
    std::vector<int> asked;
    void BlockRead(unsigned char* dst, int n, int* count) override {
      asked.push_back(n);
      // The qualified name calls the base version; without it the method would call itself without
      // end.
      input_buffer::BlockRead(dst, n, count);
    }
  };
  const std::string data = Digits(4500);
  ReaderFile f(data);
  Recording in(30000, f.fd());
  unsigned char* block = nullptr;
  int got = 0;
  in.ReadAlloc(4500, &block, &got);
  ASSERT_EQ(got, 4500);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), got), data);
  // The buffer could hold all 4500 bytes at once, but the derived class must still be asked for
  // each chunk, the last one being the 500 left over.
  EXPECT_EQ(in.asked, (std::vector<int>{2000, 2000, 500}));
  free(block);
}

TEST(InputBuffer, CopyToFileWritesExactlyTheCount) {
  const std::string data = Digits(3000);
  ReaderFile f(data);
  input_buffer in(64, f.fd());
  testutil::TempDir out;
  // The count is no multiple of the buffer size: 39 full buffers of 64 make 2496 bytes, and 4 more
  // must come from the next one without the rest being written.
  ASSERT_EQ(in.CopyToFile(2500, (out / "copy").c_str()), 0);
  EXPECT_EQ(testutil::ReadFile(out / "copy"), data.substr(0, 2500));
  // The directory does not exist, so the output cannot be created and the call reports -1.
  EXPECT_EQ(in.CopyToFile(10, (out / "missing-dir/copy").c_str()), -1);
}

TEST(InputBuffer, FastBlockReadRefillsFromTheOffset) {
  ReaderFile f("abcdefghij");
  input_buffer in(6, f.fd());
  unsigned char* p = in.fast_BlockRead(4);  // pos 0 + 4 >= len 0: refill
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 4), "abcd");
  p = in.fast_BlockRead(2);  // pos 4 + 2 == len 6: refills from offset 4
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 2), "ef");
  EXPECT_EQ(in.tell(), 6);
  EXPECT_EQ(in.fast_BlockRead(7), nullptr);  // more than the buffer holds: refused
  EXPECT_EQ(in.tell(), 6);
  // The refused read has left the position at 6, so skipping 2 leads to 8, the byte i.
  in.skip(2);
  EXPECT_EQ(in.GetByte(), 'i');
}

TEST(InputBuffer, FillRewindsToTheBlockStart) {
  ReaderFile f("abcdefgh");
  input_buffer in(4, f.fd());
  EXPECT_EQ(in.GetByte(), 'a');
  EXPECT_EQ(in.GetByte(), 'b');
  // Two bytes have been taken, yet fill reads again from the start of the current block and not
  // from the position reached, so both are delivered once more.
  EXPECT_EQ(in.fill(), 0);  // a full block: not the last one
  EXPECT_EQ(in.tell(), 0);
  EXPECT_EQ(in.GetByte(), 'a');
}

TEST(InputBuffer, AttachSwitchesDescriptorAndLength) {
  ReaderFile a("aaaa");
  ReaderFile b("bbbbbbbb");
  input_buffer in(16, a.fd());
  EXPECT_EQ(in.GetByte(), 'a');
  // Gives the length of the new file. The bytes of the first file still in the buffer have to be
  // dropped, or the next GetByte would deliver another a.
  EXPECT_EQ(in.attach(b.fd()), 8);
  EXPECT_EQ(in.tell(), 0);
  EXPECT_EQ(in.GetByte(), 'b');
}

TEST(InputBuffer, CallerStorageIsUsedAndNotFreed) {
  ReaderFile f("xyz");
  unsigned char storage[8] = {0};
  {
    // The inner scope ends the reader's life before the check. The storage is on the stack, so a
    // destructor that freed it would break the program here.
    input_buffer in(8, f.fd(), storage);
    EXPECT_EQ(in.GetByte(), 'x');
  }
  EXPECT_EQ(memcmp(storage, "xyz", 3), 0);
}

// Messages the tools print are CP866 bytes; each run is checked from a child process.
TEST(InputBuffer, MessagesAreCp866) {
  struct Case {
    const char* what;
    std::string expected;
  } cases[] = {
      {"close", std::string("\ninput_buffer::\x8E\x98\x88\x81\x8A\x80 \x8F\x90\x88 ") +
                    "\x87\x80\x8A\x90\x9B\x92\x88\x88 \x81\x93\x94\x85\x90\x88\x90\x8E\x82\x80"
                    "\x8D\x8D\x8E\x83\x8E \x94\x80\x89\x8B\x80\n errno = 9"},
      {"fast", std::string("input_buffer:: \xA7\xA0\xE2\xE0\xA5\xA1\xAE\xA2\xA0\xAD\xAE ") +
                   "\xE7\xE2\xA5\xAD\xA8\xA5 fast_BlockRead \xAF\xE0\xA8 \xA4\xAE\xE1\xE2\xA8"
                   "\xA3\xAD\xE3\xE2\xAE\xAC EOF"},
  };
  for (const Case& c : cases) {
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    // A separate process lets its standard output and input be replaced without disturbing the
    // test program's own.
    pid_t pid = fork();
    if (pid == 0) {
      dup2(pipefd[1], 1);
      int devnull = open("/dev/null", O_RDONLY);
      // Anything that waits for input from the user meets the end of the file at once, so the
      // child cannot hang.
      dup2(devnull, 0);
      if (strcmp(c.what, "close") == 0) {
        // Closing a descriptor that is not open sets errno to 9, EBADF, the number at the end of
        // the expected message.
        input_buffer in(8, 1000);  // not an open descriptor
        in.close();
      } else {
        int empty = open("/dev/null", O_RDONLY);
        input_buffer in(8, empty);
        in.fast_BlockRead(4);
      }
      // _exit does not flush stdio, so buffered messages would be lost without this. It is used
      // because a normal exit would run the test program's own exit handlers in the child.
      fflush(stdout);
      _exit(0);
    }
    // While the parent holds the writing end, the pipe never reports its end and the loop below
    // would wait forever.
    close(pipefd[1]);
    std::string out;
    char buf[512];
    ssize_t k;
    while ((k = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, k);
    close(pipefd[0]);
    // Called only after the pipe has been emptied, so the child cannot be stuck on a full pipe
    // while the parent waits for it.
    waitpid(pid, nullptr, 0);
    // The length message for the bad descriptor may come first.
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.what << ": " << out;
  }
}

}  // namespace
