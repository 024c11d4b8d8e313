/*
 * Checks output_buffer against real files in temporary directories, mostly by comparing the file
 * size before close, the position from tell() and the content after close. Three tables drive the
 * put rule, positioning at the end of a file and copying from an input_buffer; single tests take
 * flush, seek, attach and opening by name. Size checks have to come before close, because close
 * writes what is still pending. The last two tests look at console output and process exit, so
 * their bodies run in a forked child.
 */
#include "output_buffer.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "childproc.h"
#include "testutil.h"

namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// Asks the descriptor through fstat, which leaves the file offset alone, so a check between puts
// doesn't move where the next write lands. Bytes still pending in the buffer are not counted. A
// closed or bad descriptor gives -1, which matches no expected size.
off_t SizeOf(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? st.st_size : -1;
}

// A file in a fresh directory, opened read-write, with an 8-byte output_buffer over it.
struct Fixture {
  // Members initialise in declaration order: path needs dir and fd needs path, so this order has
  // to stay. There is no destructor to close fd; that is left to the test body.
  TempDir dir;
  std::string path = dir / "out.bin";
  int fd = open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
};

// The put rule with an 8-byte buffer: what reached the file after the puts, what the counter
// says, and the whole file after close.
struct PutCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::function<void(output_buffer&)> puts;
  off_t written_before_close;
  int tell;
  std::string file_after_close;
};
void PrintTo(const PutCase& c, std::ostream* os) { *os << c.name; }

// One block of exactly the buffer's size and one that exceeds it. Both must stand above kPutCases,
// whose initialiser copies them into the expected strings.
const std::string k8 = "ABCDEFGH";
const std::string k13 = "0123456789abc";

// Sizes and counters follow from 8 bytes of room. The eighth PutByte writes the 7 before it and
// stays pending itself (file 7, tell 8), while a block of exactly 8 stays pending whole. In the
// oversized case 3 pending bytes and 13 direct ones make 16 on file, and '!' waits as the 17th.
// The multi-byte expectations assume a little-endian machine: 0x12345 is cut to 0x2345 and stored
// as 45 23. Strings containing NULs need the explicit length, or they would end at the first one.
const PutCase kPutCases[] = {
    {"SevenBytesStayPending",
     [](output_buffer& o) { for (int i = 0; i < 7; ++i) o.PutByte('a' + i); }, 0, 7, "abcdefg"},
    {"EighthByteWritesTheSevenFirst",
     [](output_buffer& o) { for (int i = 0; i < 8; ++i) o.PutByte('a' + i); }, 7, 8, "abcdefgh"},
    {"PutByteKeepsTheLowByte", [](output_buffer& o) { o.PutByte(0x141); }, 0, 1, "A"},
    {"BlockOfExactlySizeStaysPending",
     [](output_buffer& o) { o.BlockWrite(k8.data(), 8); }, 0, 8, k8},
    {"PutAfterFullBlockWritesItFirst",
     [](output_buffer& o) { o.BlockWrite(k8.data(), 8); o.PutByte('!'); }, 8, 9, k8 + "!"},
    {"OversizedBlockGoesStraightThroughAfterPending",
     [](output_buffer& o) { o.PutString("xyz"); o.BlockWrite(k13.data(), 13); o.PutByte('!'); },
     16, 17, "xyz" + k13 + "!"},
    {"EmptyLineIsCRLF", [](output_buffer& o) { o.PutLine(""); }, 0, 2, "\r\n"},
    {"LineEndsWithCRLF", [](output_buffer& o) { o.PutLine("hi"); }, 0, 4, "hi\r\n"},
    {"Put16LowBitsInMachineOrder", [](output_buffer& o) { o.Put16(0x12345); }, 0, 2,
     std::string("\x45\x23", 2)},
    {"Put32MemoryOrder", [](output_buffer& o) { o.Put32((int32_t)0x01020304); }, 0, 4,
     std::string("\x04\x03\x02\x01", 4)},
    {"Put64MemoryOrderWritesPendingFirst",
     [](output_buffer& o) { o.PutByte('<'); o.Put64((uint64_t)0x0102030405060708ULL); }, 1, 9,
     std::string("<\x08\x07\x06\x05\x04\x03\x02\x01", 9)},
    {"Put64Double", [](output_buffer& o) { o.Put64(1.0); }, 0, 8,
     std::string("\0\0\0\0\0\0\xF0\x3F", 8)},
};

class PutRule : public ::testing::TestWithParam<PutCase> {};

// Each case gets its own file and buffer, so no pending bytes or offsets carry over from another
// case.
TEST_P(PutRule, WritesOnlyWhenTheBufferWouldFill) {
  const PutCase& c = GetParam();
  Fixture f;
  ASSERT_GE(f.fd, 0);
  // A canary behind the caller's storage shows a put that overruns the buffer.
  unsigned char storage[8 + 4];
  // No case puts the byte 0xEE, so a stray write past the eighth byte changes the canary visibly.
  memset(storage, 0xEE, sizeof storage);
  // The buffer is told 8 although the array has 12 bytes; the other 4 are the canary. storage is
  // declared first so that it outlives the buffer using it.
  output_buffer out(8, f.fd, storage);
  c.puts(out);
  EXPECT_EQ(SizeOf(f.fd), c.written_before_close);
  EXPECT_EQ(out.tell(), c.tell);
  for (int i = 8; i < 12; ++i) EXPECT_EQ(storage[i], 0xEE) << "canary " << i;
  out.close();
  EXPECT_EQ(ReadFile(f.path), c.file_after_close);
}

INSTANTIATE_TEST_SUITE_P(OutputBuffer, PutRule, ::testing::ValuesIn(kPutCases),
                         [](const ::testing::TestParamInfo<PutCase>& i) { return i.param.name; });

// The second PutString must land at offset 3, right behind the flushed bytes, for the file to read
// abcdefg.
TEST(OutputBuffer, FlushWritesAndEmptiesTheBuffer) {
  Fixture f;
  output_buffer out(8, f.fd);
  out.PutString("abc");
  out.flush();
  EXPECT_EQ(SizeOf(f.fd), 3);
  out.flush();  // nothing pending: nothing more
  out.PutString("defg");
  EXPECT_EQ(SizeOf(f.fd), 3);  // 4 pending bytes fit: the buffer started empty
  out.close();
  EXPECT_EQ(ReadFile(f.path), "abcdefg");
}

// With room for 64 bytes the puts alone write nothing, so the seek has to write abcdef before it
// moves. XY then replaces the bytes at offsets 2 and 3, giving abXYef. The counter follows the
// position, not the total put: it is 2 after the seek and 4 after XY.
TEST(OutputBuffer, SeekWritesPendingThenRepositions) {
  Fixture f;
  output_buffer out(64, f.fd);
  out.PutString("abcdef");
  out.seek(2);
  EXPECT_EQ(out.tell(), 2);
  out.PutString("XY");
  EXPECT_EQ(out.tell(), 4);
  out.close();
  EXPECT_EQ(ReadFile(f.path), "abXYef");
}

// Pending bytes reach the file only through an explicit flush, close or similar call, not through
// the destructor. The inner scope ends the buffer's life before the check. The size of 0, rather
// than -1, also shows that the destructor left the descriptor open, so the test closes it.
TEST(OutputBuffer, DestroyingWithPendingBytesWritesNothing) {
  Fixture f;
  {
    output_buffer out(64, f.fd);
    out.PutString("lost");
  }
  EXPECT_EQ(SizeOf(f.fd), 0);
  close(f.fd);
}

// The 7 bytes put first fit in the buffer, so they are still pending when attach discards them and
// the counter falls from 7 to 0. Closing the old descriptor successfully at the end proves that
// attach did not close it.
TEST(OutputBuffer, AttachDropsPendingBytesAndRestartsTheCounter) {
  Fixture f;
  TempDir other_dir;
  std::string other = other_dir / "other.bin";
  int fd2 = open(other.c_str(), O_CREAT | O_RDWR, 0600);
  output_buffer out(64, f.fd);
  out.PutString("dropped");
  out.attach(fd2);
  EXPECT_EQ(out.tell(), 0);
  out.PutString("kept");
  out.close();
  EXPECT_EQ(SizeOf(f.fd), 0);  // the old descriptor is still open and got nothing
  EXPECT_EQ(close(f.fd), 0);
  EXPECT_EQ(ReadFile(other), "kept");
}

// Ten bytes replace the first ten of 100, so 90 dots must remain behind them.
TEST(OutputBuffer, OpenByNameOverwritesWithoutTruncating) {
  TempDir dir;
  std::string path = dir / "old.bin";
  WriteFile(path, std::string(100, '.'));
  output_buffer out(path.c_str(), 32);
  out.PutString("0123456789");
  out.close();
  EXPECT_EQ(ReadFile(path), "0123456789" + std::string(90, '.'));
}

TEST(OutputBuffer, OpenByNameCreatesWithMode0600) {
  TempDir dir;
  std::string path = dir / "new.bin";
  output_buffer out(path.c_str(), 32);
  out.PutLine("x");
  out.close();
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask removes the file type bits from st_mode. A umask that clears owner permissions would
  // change the result.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(path), "x\r\n");
}

TEST(OutputBuffer, OpenByNameWithFlagsTakesTheCallersFlags) {
  TempDir dir;
  std::string path = dir / "old.bin";
  WriteFile(path, std::string(100, '.'));
  {
    // O_TRUNC alone has zero access-mode bits, which is O_RDONLY on Linux, yet the put must still
    // reach the file.
    output_buffer out(path.c_str(), 32, O_TRUNC);
    out.PutString("new");
    out.close();
  }
  EXPECT_EQ(ReadFile(path), "new");
  {
    // A write-only access mode still gives a descriptor that can be written.
    output_buffer out(path.c_str(), 32, O_WRONLY | O_APPEND);
    // Without O_APPEND taking effect these bytes would start at offset 0 and replace "new" instead
    // of following it.
    out.PutString("+more");
    out.close();
  }
  EXPECT_EQ(ReadFile(path), "new+more");
}

struct EndCase {
  const char* name;
  std::string before;
  std::string pending;  // put before the end-positioning: the flush writes it at offset 0
  bool two;             // seek_last_two_bytes instead of seek_last_byte
  int tell;
  std::string after;    // the file once 'Z' was put and the buffer closed
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// The target is the file's length after the flush, less one or two, and not below 0. With "ab" on
// file and WXYZ pending the length becomes 4, so the two-byte variant stops at 2 and 'Z' replaces
// 'Y': WXZZ. The last two cases would go to -1 without the lower limit.
const EndCase kEndCases[] = {
    {"LastByteOfFive", "abcde", "", false, 4, "abcdZ"},
    {"LastTwoOfFive", "abcde", "", true, 3, "abcZe"},
    {"PendingBytesWrittenFirst", "abcde", "XY", false, 4, "XYcdZ"},
    {"PendingBytesMakeTheEnd", "ab", "WXYZ", true, 2, "WXZZ"},
    {"LastByteOfEmptyFile", "", "", false, 0, "Z"},
    {"LastTwoOfOneByteFile", "a", "", true, 0, "Z"},
};

class EndPositioning : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndPositioning, NextPutOverwritesTheEnd) {
  const EndCase& c = GetParam();
  TempDir dir;
  std::string path = dir / "f.bin";
  WriteFile(path, c.before);
  // Opened without O_TRUNC so that the prepared content survives; the offset starts at 0, where
  // the pending bytes go.
  int fd = open(path.c_str(), O_RDWR);
  output_buffer out(16, fd);
  out.PutString(c.pending.c_str());
  if (c.two) {
    out.seek_last_two_bytes();
  } else {
    out.seek_last_byte();
  }
  EXPECT_EQ(out.tell(), c.tell);
  out.PutByte('Z');
  out.close();
  EXPECT_EQ(ReadFile(path), c.after);
}

INSTANTIATE_TEST_SUITE_P(OutputBuffer, EndPositioning, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& i) { return i.param.name; });

struct AppendCase {
  const char* name;
  std::string input;
  int input_buffer_size;
  std::string output;
  std::string result;
};
void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

// The first input byte takes the place of the output's last one: xyz onto abcd drops the d and
// gives 6 bytes. With a 4-byte input buffer, lengths 8 and 9 cover a copy that ends exactly on a
// full buffer and one with a single byte left over. An empty input must not cost the output its
// last byte.
const AppendCase kAppendCases[] = {
    {"ThreeOntoFour", "xyz", 16, "abcd", "abcxyz"},
    {"LengthMultipleOfBuffer", "12345678", 4, "ab", "a12345678"},
    {"LongerThanBuffer", "123456789", 4, "ab", "a123456789"},
    {"OntoEmptyOutput", "xyz", 16, "", "xyz"},
    {"EmptyInputLeavesTheOutputAsItWas", "", 16, "abcd", "abcd"},
};

class AppendInputCopy : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendInputCopy, ReplacesTheLastByteWithTheInput) {
  const AppendCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "in", c.input);
  WriteFile(dir / "out", c.output);
  int in_fd = open((dir / "in").c_str(), O_RDONLY);
  int out_fd = open((dir / "out").c_str(), O_RDWR);
  input_buffer in(c.input_buffer_size, in_fd);
  in.GetByte();  // the copy starts from the beginning wherever the reader stood
  output_buffer out(16, out_fd);
  input_buffer& returned = output_buffer::AppendInput(in, out);
  EXPECT_EQ(&returned, &in);
  // The reader is left at its end: its position equals the whole input length and a further read
  // gives -1.
  EXPECT_EQ(in.eof(), 1);
  EXPECT_EQ(in.tell(), (int)c.input.size());
  EXPECT_EQ(in.GetByte(), -1);
  EXPECT_EQ(out.tell(), (int)c.result.size());
  // This byte shows where the copy left the output. With an empty input it would replace the d of
  // abcd if the position had stayed on the last byte.
  out.PutByte('!');
  out.close();
  in.close();
  EXPECT_EQ(ReadFile(dir / "out"), c.result + "!");
}

INSTANTIATE_TEST_SUITE_P(OutputBuffer, AppendInputCopy, ::testing::ValuesIn(kAppendCases),
                         [](const ::testing::TestParamInfo<AppendCase>& i) { return i.param.name; });

// CP866 uses one byte a character, so twice the UTF-8 length is ample room. iconv lowers out_left
// by what it writes, and the resize cuts off the unused rest.
std::string ToCp866(const std::string& utf8) {
  iconv_t cd = iconv_open("CP866", "UTF-8");
  if (cd == (iconv_t)-1) return "<no CP866 converter>";
  std::string out(utf8.size() * 2, '\0');
  // iconv takes a non-const pointer but does not modify the input text.
  char* in_p = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* out_p = &out[0];
  size_t out_left = out.size();
  iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

// Descriptor -1 makes the system close fail with EBADF. The child's standard output is a pipe, so
// the message can be compared byte for byte.
TEST(OutputBuffer, CloseFailurePrintsTheCp866MessageAndErrno) {
  childproc::Result r = childproc::RunInChild([] {
    output_buffer out(16, -1);
    out.close();
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.out, ToCp866("\noutput_buffer::ОШИБКА ПРИ ЗАКРЫТИИ БУФЕРИРОВАННОГО ФАЙЛА") +
                       "\n errno = " + std::to_string(EBADF));
}

// The first path fails because its parent directories are absent, the second because flags of 0 do
// not create a file. The newline serves as the key. Status 160 tells the constructor's own exit
// from a body that returned, for which RunInChild ends with 0.
TEST(OutputBuffer, NameConstructorsThatCannotOpenWaitForAKeyAndExit160) {
  TempDir dir;
  const std::string missing_dir = dir / "no/such/file";
  const std::string missing_file = dir / "absent";
  const std::function<void()> opens[] = {
      [&] { output_buffer out(missing_dir.c_str(), 16); },
      [&] { output_buffer out(missing_file.c_str(), 16, 0); },  // no O_CREAT
  };
  const std::string paths[] = {missing_dir, missing_file};
  for (int i = 0; i < 2; ++i) {
    childproc::Result r = childproc::RunInChild(opens[i], "\n");
    EXPECT_TRUE(r.waited_for_input) << i;
    EXPECT_TRUE(r.exited) << i;
    EXPECT_EQ(r.code, 160) << i;
    EXPECT_EQ(r.out, "\n Can not open file: " + paths[i]) << i;
  }
}

}  // namespace
