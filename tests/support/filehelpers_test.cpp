/*
 * Checks small file, text and process helpers against real files, pipes and memory streams, mostly
 * inside a fresh TempDir. Where a helper would end the process, or a second process or a changed
 * environment is needed, the call runs through childproc::RunInChild and the parent judges it by
 * exit code and captured output. Table-driven tests pair a struct of cases with a parameterized
 * fixture, and the name field of a case becomes part of the test name. Two pieces of process-wide
 * state matter to the order of tests: the locking switch, which a test that turns it on must turn
 * off again, and the generated temporary names, which the cleanup test expects not to exist yet.
 */
#include "filehelpers.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "childproc.h"
#include "runprog.h"
#include "tempnames.h"
#include "testutil.h"

namespace {

using testutil::Exists;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// The descriptor that the next open would get: shows whether a call left one open.
int NextFreeDescriptor() {
  // POSIX hands out the lowest unused number, so a descriptor left open by the code under test
  // takes this one and the next call returns a different number.
  int fd = open("/dev/null", O_RDONLY);
  close(fd);
  return fd;
}

// F_GETFD fails on a closed number and changes nothing on an open one.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(Locking, DisabledInitiallySoNothingIsOpenedOrClosed) {
  TempDir dir;
  WriteFile(dir / "lib", "x");
  // Holds only while no earlier test in this process has left locking enabled.
  EXPECT_EQ(locking_disabled, 1);
  const int free_before = NextFreeDescriptor();
  // While locking is off, 0 means "go on, nothing was opened" and is not a descriptor. The file is
  // not even looked for, so the missing one gives 0 as well.
  EXPECT_EQ(OpenLocked((dir / "lib").c_str()), 0);
  EXPECT_EQ(OpenLocked((dir / "missing").c_str()), 0);
  EXPECT_EQ(NextFreeDescriptor(), free_before);
  int fd = open((dir / "lib").c_str(), O_RDWR);
  EXPECT_EQ(LockDescriptor(fd), 0);
  // With locking off CloseLocked must leave the descriptor alone, so the test still has to close
  // it itself.
  CloseLocked(fd);
  EXPECT_TRUE(IsOpen(fd));
  close(fd);
}

TEST(Locking, ASecondProcessIsRefusedAtOnce) {
  TempDir dir;
  const std::string path = dir / "lib";
  WriteFile(path, "library");
  EnableLocking();
  // The same call gave 0 while locking was off; now a missing file is an error.
  EXPECT_EQ(OpenLocked((dir / "missing").c_str()), -1);
  int fd = OpenLocked(path.c_str());
  // Must be above 0, because 0 is the answer of the disabled state and would mean that no lock is
  // held.
  ASSERT_GT(fd, 0);
  EXPECT_EQ(LockDescriptor(fd), 0);  // our own lock again

  // The child tells by its status what it saw: 0 refused without leaking a descriptor,
  // 1 it got the lock, 2 a descriptor was left open.
  auto other_process = [&] {
    // Measured inside the child, so descriptors that were already open there count on both sides
    // of the comparison and cancel out.
    const int free_before = NextFreeDescriptor();
    int theirs = OpenLocked(path.c_str());
    // _exit leaves at once, without the exit handlers and stdio buffers that belong to the test
    // process.
    if (theirs >= 0) _exit(1);
    _exit(NextFreeDescriptor() == free_before ? 0 : 2);
  };
  childproc::Result locked = childproc::RunInChild(other_process);
  ASSERT_TRUE(locked.exited);
  EXPECT_EQ(locked.code, 0);

  CloseLocked(fd);
  EXPECT_FALSE(IsOpen(fd));
  // The same child code must now get the lock. This also proves that the earlier refusal came from
  // the held lock and not from something else about the file.
  childproc::Result freed = childproc::RunInChild(other_process);
  ASSERT_TRUE(freed.exited);
  EXPECT_EQ(freed.code, 1) << "the lock was released with the descriptor";

  // The switch is shared by the whole process; left on, it would break the test above when tests
  // are shuffled or repeated.
  DisableLocking();
  EXPECT_EQ(locking_disabled, 1);
}

TEST(FileTests, WritableAndDirectory) {
  TempDir dir;
  const std::string file = dir / "f";
  WriteFile(file, "x");
  EXPECT_EQ(IsWritable(file.c_str()), 1);
  EXPECT_EQ(IsWritable((dir / "missing").c_str()), 0);
  // A directory exists and may have write permission, but it cannot be opened for writing.
  EXPECT_EQ(IsWritable(dir.path().c_str()), 0);
  EXPECT_EQ(ReadFile(file), "x") << "r+ must not truncate";
  EXPECT_EQ(IsDirectory(dir.path().c_str()), 1);
  EXPECT_EQ(IsDirectory(file.c_str()), 0);
  EXPECT_EQ(IsDirectory((dir / "missing").c_str()), 0);
  // Root passes the permission check whatever the mode is, so a 0400 file would still count as
  // writable there.
  if (geteuid() != 0) {
    chmod(file.c_str(), 0400);
    EXPECT_EQ(IsWritable(file.c_str()), 0);
  }
}

TEST(WholeFiles, WriteStringThenReadText) {
  TempDir dir;
  const std::string path = dir / "t.txt";
  // 22 characters against the 8 written next: a file that was not truncated would show the tail of
  // the old text.
  WriteFile(path, "a much longer old text");
  EXPECT_EQ(WriteStringToFile(path.c_str(), "new\ntext"), 0);
  EXPECT_EQ(ReadFile(path), "new\ntext");
  char* text = ReadTextFile(path.c_str());
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "new\ntext");
  // The buffer belongs to the caller and is released with free, not delete.
  free(text);

  // An empty file must come back as an empty string, since nullptr is kept for failure.
  EXPECT_EQ(WriteStringToFile(path.c_str(), ""), 0);
  text = ReadTextFile(path.c_str());
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  free(text);

  EXPECT_EQ(WriteStringToFile((dir / "no/such").c_str(), "x"), -1);
  EXPECT_EQ(ReadTextFile((dir / "missing").c_str()), nullptr);
  // On Linux a directory can be opened for reading and fails later, so this case covers more than
  // a failed open.
  EXPECT_EQ(ReadTextFile(dir.path().c_str()), nullptr);
}

TEST(WholeFiles, AppendInt32InHostOrder) {
  TempDir dir;
  const std::string path = dir / "n.bin";
  // Four different bytes in the first value make a swapped byte order visible.
  const int32_t values[2] = {0x01020304, -1};
  EXPECT_EQ(AppendInt32ToFile(path.c_str(), &values[0]), 0);
  EXPECT_EQ(AppendInt32ToFile(path.c_str(), &values[1]), 0);
  // Compared with the array's own memory, 2 values of 4 bytes, so the check holds on little-endian
  // and big-endian hosts alike. It also shows that the second call appended.
  EXPECT_EQ(ReadFile(path), std::string(reinterpret_cast<const char*>(values), 8));
  EXPECT_EQ(AppendInt32ToFile((dir / "no/such").c_str(), &values[0]), -1);
}

// When found is false the expected return is nullptr and result is not looked at.
struct CollectCase {
  const char* name;
  std::string stream;
  const char* key;
  bool found;
  std::string result;
};
// GoogleTest finds this by argument-dependent lookup; without it a failure would print the raw
// bytes of the struct.
void PrintTo(const CollectCase& c, std::ostream* os) { *os << c.name; }

const std::string kLong(2500, 'x');

// "End" is matched by "END" but not by "end", so the key must be given in upper case. The
// 2500-character line comes back as pieces of 1998 and 502, each with a line end of its own. An
// empty key stops at the first line and gives an empty string, while reaching the end of the
// stream first gives nullptr and drops what was collected.
const CollectCase kCollectCases[] = {
    {"StopsAtKeyCaseBlind", "alpha\nbeta\nEnd\nafter\n", "END", true, "alpha\nbeta\n"},
    {"LowerCaseKeyNeverMatches", "alpha\nbeta\nEnd\n", "end", false, ""},
    {"EmptyKeyMatchesFirstLine", "alpha\n", "", true, ""},
    {"KeyIsAPrefix", "a\nENDING\n", "END", true, "a\n"},
    {"CRLFRemoved", "a\r\nb\r\r\nEND", "END", true, "a\nb\n"},
    {"ShortLineDoesNotMatch", "EN\nEND\n", "END", true, "EN\n"},
    {"LongLinesInPieces", kLong + "\nEND\n", "END", true,
     std::string(1998, 'x') + "\n" + std::string(502, 'x') + "\n"},
    {"EndOfStreamFirst", "alpha\n", "END", false, ""},
};

class CollectLines : public ::testing::TestWithParam<CollectCase> {};

TEST_P(CollectLines, CollectsUntilTheKey) {
  const CollectCase& c = GetParam();
  // fmemopen wants a writable buffer that outlives the stream, hence the local copy. Keep the
  // streams in the table non-empty, as some C libraries refuse a size of 0.
  std::string data = c.stream;
  FILE* stream = fmemopen(&data[0], data.size(), "r");
  ASSERT_NE(stream, nullptr);
  char* result = CollectLinesUntil(stream, c.key);
  fclose(stream);
  if (!c.found) {
    EXPECT_EQ(result, nullptr);
    free(result);
    return;
  }
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(std::string(result), c.result);
  free(result);
}

// The names must be unique and made of letters, digits or underscores, because GoogleTest builds
// the test names from them.
INSTANTIATE_TEST_SUITE_P(FileHelpers, CollectLines, ::testing::ValuesIn(kCollectCases),
                         [](const ::testing::TestParamInfo<CollectCase>& i) { return i.param.name; });

// i * 7 alone would repeat every 256 bytes, and a misplaced block could go unnoticed. The slow
// term i / 251 breaks the cycle: byte 0 is 0, byte 256 is 1 and byte 45000 is 43.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = (char)(i * 7 + i / 251);
  return s;
}

class CopyByBlocks : public ::testing::TestWithParam<size_t> {};

TEST_P(CopyByBlocks, CopiesWholeFilesIntoANewFileWithMode0600) {
  TempDir dir;
  const std::string src = dir / "src", dst = dir / "dst";
  const std::string data = Pattern(GetParam());
  WriteFile(src, data);
  WriteFile(dst, Pattern(100000));  // longer than any copy: it is replaced, not overwritten
  // A mode other than the expected 0600, so the final check cannot pass by keeping the old
  // permissions.
  chmod(dst.c_str(), 0644);
  CopyFileByBlocks(src.c_str(), dst.c_str());
  EXPECT_EQ(ReadFile(dst), data);
  EXPECT_EQ(ReadFile(src), data);
  struct stat st;
  ASSERT_EQ(stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The sizes lie just below, at and just above 45000 and its double, where a copy by blocks ends
// with a short block, a full one or a single byte. 0 and 1 are the smallest files.
INSTANTIATE_TEST_SUITE_P(FileHelpers, CopyByBlocks,
                         ::testing::Values(0, 1, 44999, 45000, 45001, 90000, 90001));

TEST(CopyByBlocksOntoItself, KeepsTheContents) {
  TempDir dir;
  const std::string path = dir / "lib";
  WriteFile(path, Pattern(50000));
  // Truncating the destination before the source has been read would lose everything here.
  CopyFileByBlocks(path.c_str(), path.c_str());
  EXPECT_EQ(ReadFile(path), Pattern(50000));
}

TEST(CopyByBlocksFailures, EndTheProcessWithStatus160) {
  TempDir dir;
  const std::string dst = dir / "dst";
  WriteFile(dst, "precious");
  // The failure ends the calling process, so it has to happen in a child; its message is read back
  // from the captured output.
  childproc::Result no_source = childproc::RunInChild(
      [&] { CopyFileByBlocks((dir / "missing").c_str(), dst.c_str()); });
  EXPECT_TRUE(no_source.exited);
  EXPECT_EQ(no_source.code, 160);
  EXPECT_EQ(no_source.out, "Can not open input file !");
  EXPECT_EQ(ReadFile(dst), "precious") << "a missing source must not cost the destination";

  WriteFile(dir / "src", "data");
  childproc::Result no_destination = childproc::RunInChild(
      [&] { CopyFileByBlocks((dir / "src").c_str(), (dir / "no/such").c_str()); });
  EXPECT_TRUE(no_destination.exited);
  EXPECT_EQ(no_destination.code, 160);
  EXPECT_EQ(no_destination.out, "Can not open output file !");
}

struct LineEndCase {
  const char* name;
  std::string text;
  std::string expected;
};
void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

// Trailing CR and LF go in whatever order they stand, and the cut has to stop at the start of the
// text when nothing else is there.
const LineEndCase kLineEndCases[] = {
    {"OnlyLineEnds", "\r\n\n\r", ""},
    {"CRLF", "abc\r\n", "abc"},
    {"InnerLineEndsStay", "a\nb\n", "a\nb"},
    {"Nothing", "abc", "abc"},
    {"Empty", "", ""},
};

class StripLineEndTable : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(StripLineEndTable, CutsTrailingCRAndLF) {
  const LineEndCase& c = GetParam();
  // StripLineEnd edits in place and needs a writable array. A new case must fit in 32 bytes with
  // its terminator.
  char text[32];
  memcpy(text, c.text.c_str(), c.text.size() + 1);
  StripLineEnd(text);
  EXPECT_EQ(std::string(text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(FileHelpers, StripLineEndTable, ::testing::ValuesIn(kLineEndCases),
                         [](const ::testing::TestParamInfo<LineEndCase>& i) { return i.param.name; });

struct PadCase {
  const char* name;
  std::string text;
  const char* fill;
  int width;
  std::string expected;
};
void PrintTo(const PadCase& c, std::ostream* os) { *os << c.name; }

const PadCase kPadCases[] = {
    {"Pads", "ab", ".", 5, "ab..."},
    {"LongerTextUnchanged", std::string(200, 'z'), ".", 150, std::string(200, 'z')},
    {"AtWidthUnchanged", "ab", ".", 2, "ab"},
    {"EmptyText", "", "-", 3, "---"},
    {"NegativeWidthUnchanged", "ab", ".", -1, "ab"},
};

class PadStringTable : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadStringTable, PadsToWidthWithinWidthPlusOne) {
  const PadCase& c = GetParam();
  // Large enough for the longest case, 200 characters and a terminator, with '#' bytes left over
  // to show a write past the end.
  char area[260];
  memset(area, '#', sizeof area);
  char* text = area + 1;  // a guard byte in front, too
  memcpy(text, c.text.c_str(), c.text.size() + 1);
  EXPECT_EQ(PadString(text, c.fill, c.width), text);
  EXPECT_EQ(std::string(text), c.expected);
  EXPECT_EQ(area[0], '#');
  // The bytes the call may touch: the longer of text and width, plus the terminator. "ab" padded
  // to 5 gives 6. The width is raised to 0 before the cast, since -1 as size_t would be huge and
  // the loop below would check nothing.
  const size_t room = std::max(c.text.size(), (size_t)std::max(c.width, 0)) + 1;
  for (size_t i = room; i < sizeof area - 1; ++i) ASSERT_EQ(text[i], '#') << i;
}

INSTANTIATE_TEST_SUITE_P(FileHelpers, PadStringTable, ::testing::ValuesIn(kPadCases),
                         [](const ::testing::TestParamInfo<PadCase>& i) { return i.param.name; });

TEST(WaitReadable, TellsAnEmptyPipeFromOneWithData) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The write end is still open, so this is an empty pipe and not an end of file, which would
  // count as readable.
  EXPECT_EQ(WaitReadable(fds[0]), 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_EQ(WaitReadable(fds[0]), 1);
  EXPECT_EQ(WaitReadable(-1), 0);

  // A descriptor beyond what a select() set holds is refused, even with data waiting.
  struct rlimit limit;
  int high = -1;
  // dup2 can reach 1100 only if the process may have that many descriptors; otherwise the next
  // check uses 1100 as an unopened number.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur > 1100) high = dup2(fds[0], 1100);
  EXPECT_EQ(WaitReadable(high >= 0 ? high : 1100), 0);
  // The first number outside a set of 1024 descriptors, which runs from 0 to 1023.
  EXPECT_EQ(WaitReadable(1024), 0);
  if (high >= 0) close(high);
  close(fds[0]);
  close(fds[1]);
}

TEST(TempCleanup, EmptyUntilANameIsGenerated) {
  // Needs a process in which no temporary name has been generated so far.
  EXPECT_STREQ(TempCleanupCommand(), "");
  const std::string name = MakeTempNameInTmp("t");
  const std::string command = TempCleanupCommand();
  // rfind with position 0 tests for a prefix.
  EXPECT_EQ(command.rfind("/bin/rm", 0), 0u) << command;
  // The last character is left out of the search, so the command need not contain the full name.
  EXPECT_NE(command.find(name.substr(0, name.size() - 1)), std::string::npos) << command;
}

TEST(Gunzip, DecompressesWithoutAShell) {
  TempDir dir;
  // A name that gzip would take for options without the "--" in front of it.
  WriteFile(dir / "-f", "slide data");
  const char* gzip_argv[] = {"gzip", "--", "-f", nullptr};
  childproc::Result r = childproc::RunInChild([&] {
    // The name must be relative to start with a dash, and changing directory in the child leaves
    // the test process where it was. The exit codes 3, 4 and 5 tell which step failed.
    if (chdir(dir.path().c_str()) != 0) _exit(3);
    if (RunProgram(gzip_argv).status != kRunOk) _exit(4);
    _exit(RunGunzip("-f.gz") == 0 ? 0 : 5);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(ReadFile(dir / "-f"), "slide data");
  EXPECT_FALSE(Exists(dir / "-f.gz"));
}

TEST(Gunzip, ReportsTheStatusLikeSystem) {
  TempDir dir;
  int status = RunGunzip((dir / "missing.gz").c_str());
  // The result is a wait status as from system(), so the exit code has to be taken out with the
  // macros.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);

  childproc::Result r = childproc::RunInChild([&] {
    // Set in the child, so the tests that follow still find gzip. A program that cannot be started
    // gives -1, which differs from gzip running and failing.
    setenv("PATH", dir.path().c_str(), 1);  // no gzip here
    _exit(RunGunzip((dir / "missing.gz").c_str()) == -1 ? 0 : 1);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 0);
}

}  // namespace
