/*
 * Checks that output reaches its destination whole or not at all, and that the reading helpers
 * cope with short reads and unsuitable files. For an ordinary path OutputFile is opened, written
 * and then committed; until the commit the data sits in a temporary file beside the target, so the
 * tests compare contents, inode, mode and directory listing before and after. FIFOs, devices and
 * standard output are written directly. Signals, size limits and captured output are tried in a
 * child process. The last tests cover the descriptor side: ReadFully, OpenRegularFile and the
 * owner FdGuard.
 */
#include "fileio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "childproc.h"
#include "testutil.h"

namespace {

using testutil::Exists;
using testutil::ListDir;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// lstat does not follow links, so a symbolic link shows up as a link. EXPECT is used because
// ASSERT cannot stand in a function that returns a value.
struct stat Stat(const std::string& path) {
  struct stat st;
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// For writes that must succeed; tests of refusals call Open themselves to see the reason.
std::string Write(const std::string& path, const std::string& data,
                  const OutputFile::Options& options = {}) {
  std::string problem;
  EXPECT_TRUE(WriteOutputFile(path, data, options, &problem)) << path << " " << problem;
  return problem;
}

TEST(OutputFile, NewFileGetsTheUmaskedModeAndNothingElseIsLeft) {
  TempDir dir;
  // The umask belongs to the whole process, so it is fixed for the check and put back. 0666
  // without 022 gives 0644; the narrower mode usual for temporary files would show up here.
  const mode_t old = umask(022);
  Write(dir / "out.svg", "picture");
  umask(old);
  EXPECT_EQ(ReadFile(dir / "out.svg"), "picture");
  EXPECT_EQ(Stat(dir / "out.svg").st_mode & 07777, 0644u);
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"out.svg"});
}

TEST(OutputFile, ReplacedFileIsANewInodeWithTheOldPermissions) {
  TempDir dir;
  WriteFile(dir / "out", "old contents that are longer");
  // Differs from the 0644 a new file would get under a common umask, so the check below proves
  // that the old mode was carried over.
  chmod((dir / "out").c_str(), 0640);
  // The replacement exists before the old file goes away, so the two cannot share an inode number.
  const ino_t before = Stat(dir / "out").st_ino;
  Write(dir / "out", "new");
  EXPECT_EQ(ReadFile(dir / "out"), "new");
  EXPECT_EQ(Stat(dir / "out").st_mode & 07777, 0640u);
  // A new inode: a reader holding the old file never sees a half-written one.
  EXPECT_NE(Stat(dir / "out").st_ino, before);
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"out"});
}

TEST(OutputFile, LinksAreFollowedAndStayLinks) {
  TempDir dir;
  mkdir((dir / "real").c_str(), 0755);
  WriteFile(dir / "real/target", "old");
  // A relative target is resolved from the directory of the link, not from the working directory.
  // Writing to link2 therefore goes through link to real/target.
  ASSERT_EQ(symlink("real/target", (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink("link", (dir / "link2").c_str()), 0);
  Write(dir / "link2", "through two links");
  EXPECT_TRUE(S_ISLNK(Stat(dir / "link").st_mode));
  EXPECT_TRUE(S_ISLNK(Stat(dir / "link2").st_mode));
  EXPECT_EQ(ReadFile(dir / "real/target"), "through two links");
  // The temporary file went beside the target, and is gone.
  EXPECT_EQ(ListDir(dir / "real"), std::vector<std::string>{"target"});

  // The target does not exist yet: the write must create it there and not put a file in place of
  // the link.
  ASSERT_EQ(symlink("real/made-by-link", (dir / "dangling").c_str()), 0);
  Write(dir / "dangling", "created");
  EXPECT_TRUE(S_ISLNK(Stat(dir / "dangling").st_mode));
  EXPECT_EQ(ReadFile(dir / "real/made-by-link"), "created");
}

TEST(OutputFile, AFifoIsWrittenStraightAndStaysAFifo) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  // Opening a FIFO for writing waits for a reader, so the reader needs its own thread. Had the
  // FIFO been replaced by a file, this thread could wait forever.
  std::thread reader([&] { got = ReadFile(fifo); });
  Write(fifo, "down the pipe");
  // Joining first makes the access to got safe from a race with the reader.
  reader.join();
  EXPECT_EQ(got, "down the pipe");
  EXPECT_TRUE(S_ISFIFO(Stat(fifo).st_mode));
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"fifo"});
}

TEST(OutputFile, DevicesAreWrittenStraight) {
  // A process allowed to write in /dev could turn the device into a regular file by renaming over
  // it; type and device number would give that away.
  const struct stat before = Stat("/dev/null");
  Write("/dev/null", "gone");
  const struct stat after = Stat("/dev/null");
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);

  // A full device fails the write and stays the device.
  OutputFile out;
  std::string problem;
  ASSERT_TRUE(out.Open("/dev/full", &problem)) << problem;
  EXPECT_TRUE(out.straight());
  // One byte must already report the error, so a direct write may not sit in a buffer until later.
  EXPECT_FALSE(out.Write("x", &problem));
  EXPECT_NE(problem.find("No space left on device"), std::string::npos) << problem;
  EXPECT_TRUE(S_ISCHR(Stat("/dev/full").st_mode));
}

TEST(OutputFile, DashIsStandardOutput) {
  const childproc::Result r = childproc::RunInChild([] {
    // Output to a pipe or file stays in stdio's buffer, so this text must be flushed before the
    // data is written or the order would be wrong.
    printf("before ");
    std::string problem;
    if (!WriteOutputFile("-", "the data", &problem)) _exit(3);
    // The function returns here instead of calling _exit, which would drop this buffered text.
    printf(" after");
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "before the data after");
}

TEST(OutputFile, RefusalsChangeNothing) {
  TempDir dir;
  WriteFile(dir / "existing", "keep me");
  WriteFile(dir / "input", "being read");
  mkdir((dir / "folder").c_str(), 0755);
  ASSERT_EQ(symlink("input", (dir / "input-link").c_str()), 0);
  // Identifies the file being read. The options keep a pointer to it, so it must live as long as
  // they are used.
  const struct stat input = Stat(dir / "input");

  OutputFile::Options keep;
  keep.replace_existing = false;
  OutputFile::Options not_input;
  not_input.not_this_file = &input;
  // The link case shows that the input is recognized as a file and not by its name: input-link
  // leads to the same file and is refused too.
  const struct {
    std::string path;
    OutputFile::Options options;
    OutputFile::Refusal refusal;
    const char* phrase;
  } cases[] = {
      {dir / "existing", keep, OutputFile::kExists, "exists already"},
      {dir / "folder", {}, OutputFile::kIsDirectory, "is a directory"},
      {dir / "input", not_input, OutputFile::kIsInput, "is the file being read"},
      {dir / "input-link", not_input, OutputFile::kIsInput, "is the file being read"},
      {dir / "missing-dir/out", {}, OutputFile::kOther, "no temporary file beside it"},
  };
  for (const auto& c : cases) {
    OutputFile out;
    std::string problem;
    // Each refusal must come from Open, before there is something to clean up.
    EXPECT_FALSE(out.Open(c.path, c.options, &problem)) << c.path;
    EXPECT_EQ(out.refusal(), c.refusal) << c.path;
    EXPECT_NE(problem.find(c.phrase), std::string::npos) << c.path << ": " << problem;
  }
  EXPECT_EQ(ReadFile(dir / "existing"), "keep me");
  EXPECT_EQ(ReadFile(dir / "input"), "being read");
  EXPECT_EQ(ListDir(dir.path()),
            (std::vector<std::string>{"existing", "folder", "input", "input-link"}));

  // Without replacing, a new name is still written.
  Write(dir / "fresh", "new", keep);
  EXPECT_EQ(ReadFile(dir / "fresh"), "new");
}

TEST(OutputFile, AFileMadeMeanwhileIsNotReplacedWhenReplacingIsOff) {
  TempDir dir;
  OutputFile::Options keep;
  keep.replace_existing = false;
  OutputFile out;
  std::string problem;
  ASSERT_TRUE(out.Open(dir / "out", keep, &problem));
  ASSERT_TRUE(out.Write("mine", &problem));
  // Open found the name free, so its check has passed already and Commit must look again when it
  // puts the file in place.
  WriteFile(dir / "out", "someone else's");
  EXPECT_FALSE(out.Commit(&problem));
  EXPECT_EQ(out.refusal(), OutputFile::kExists);
  EXPECT_EQ(ReadFile(dir / "out"), "someone else's");
  // The failed commit has to remove its own temporary file as well.
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"out"});
}

TEST(OutputFile, DiscardAndDestructionLeaveNothing) {
  TempDir dir;
  WriteFile(dir / "kept", "old");
  {
    // Leaves the block without Commit or Discard, so the destructor has to clean up.
    OutputFile out;
    std::string problem;
    ASSERT_TRUE(out.Open(dir / "kept", &problem));
    ASSERT_TRUE(out.Write("half", &problem));
    EXPECT_EQ(ListDir(dir.path()).size(), 2u);  // the temporary file beside it
  }
  OutputFile out;
  std::string problem;
  ASSERT_TRUE(out.Open(dir / "new", &problem));
  ASSERT_TRUE(out.Write("half", &problem));
  out.Discard();
  EXPECT_EQ(ReadFile(dir / "kept"), "old");
  // The object is still alive here, so it was Discard and not the destructor that removed the
  // temporary file.
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"kept"});
}

// Runs a writer in a child that stops partway: by a file-size limit or a signal.
struct InterruptCase {
  const char* name;
  bool ignore_xfsz;  // the limit then fails the write with EFBIG instead of a signal
  int raise_signal;  // 0: none; else raised after the first write
  bool expect_exit;  // the child returns from the failed write and exits 0
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class OutputFileInterrupted : public testing::TestWithParam<InterruptCase> {};

TEST_P(OutputFileInterrupted, LeavesTheOldFileAndNoTemporary) {
  const InterruptCase& c = GetParam();
  TempDir dir;
  const std::string path = dir / "out";
  WriteFile(path, "the old file");
  // The limit, the signal settings and the death by signal must not reach the test process.
  const childproc::Result r = childproc::RunInChild([&] {
    if (c.ignore_xfsz) signal(SIGXFSZ, SIG_IGN);
    // Four blocks of 1000 bytes fit under 4096 and the fifth crosses it, well before the ten
    // rounds are over.
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    OutputFile out;
    std::string problem;
    if (!out.Open(path, &problem)) _exit(5);
    const std::string block(1000, 'x');
    for (int i = 0; i < 10; ++i) {
      // _exit runs no destructors, so the failed Write must itself have removed the temporary file
      // for the listing below to hold.
      if (!out.Write(block, &problem)) _exit(0);
      // Arrives with a partly written temporary file on disk.
      if (c.raise_signal != 0) raise(c.raise_signal);
    }
    _exit(6);  // the limit should have stopped it
  });
  if (c.expect_exit) {
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.code, 0);
  } else {
    // The child must still die by the signal: cleaning up may not turn it into a normal exit, or
    // the parent would take it for one.
    EXPECT_FALSE(r.exited);
  }
  EXPECT_EQ(ReadFile(path), "the old file");
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"out"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputFileInterrupted,
    testing::Values(InterruptCase{"SizeLimitWithSigxfszIgnored", true, 0, true},
                    InterruptCase{"SizeLimitSignal", false, 0, false},
                    InterruptCase{"Sigterm", false, SIGTERM, false},
                    InterruptCase{"Sigint", false, SIGINT, false},
                    InterruptCase{"Sighup", false, SIGHUP, false}),
    [](const testing::TestParamInfo<InterruptCase>& info) { return std::string(info.param.name); });

TEST(OutputFile, AnIgnoredSignalStaysIgnored) {
  const childproc::Result r = childproc::RunInChild([] {
    // The state a program inherits when started under nohup. Installing a cleanup handler over it
    // would make the hangup deadly again.
    signal(SIGHUP, SIG_IGN);
    TempDir dir;
    OutputFile out;
    std::string problem;
    if (!out.Open(dir / "x", &problem)) _exit(5);
    // Returns at once because the signal is ignored, and the open file must still be committable.
    raise(SIGHUP);
    _exit(out.Commit(&problem) ? 0 : 7);
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.code, 0);
}

TEST(ReadFully, GathersShortReadsUntilTheEnd) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::thread writer([&] {
    for (const char* piece : {"ab", "cde", "f"}) {
      // The pieces of 2, 3 and 1 bytes arrive apart, so a single read can return fewer bytes than
      // asked for.
      EXPECT_EQ(write(p[1], piece, strlen(piece)), (ssize_t)strlen(piece));
      usleep(2000);
    }
    // Without this the second ReadFully would wait forever for the rest of its 16 bytes.
    close(p[1]);
  });
  char buf[16] = {0};
  // Takes "ab" and the first two bytes of "cde", leaving "ef" for the next call.
  EXPECT_EQ(ReadFully(p[0], buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(ReadFully(p[0], buf, sizeof buf), 2);  // the end of the data comes first
  EXPECT_EQ(std::string(buf, 2), "ef");
  writer.join();
  close(p[0]);
  // An error is -1, distinct from a short count at the end of the data.
  EXPECT_EQ(ReadFully(-1, buf, 1), -1);
}

TEST(OpenRegularFile, RefusesAFifoWithoutWaitingForAWriter) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  mkdir((dir / "folder").c_str(), 0755);
  WriteFile(dir / "file", "0123456789");
  std::string problem;
  // A plain open for reading would hang here, as nobody has the FIFO open for writing.
  EXPECT_EQ(OpenRegularFile(dir / "fifo", &problem), -1);
  EXPECT_EQ(problem, "is a named pipe (FIFO), not a regular file");
  EXPECT_EQ(OpenRegularFile(dir / "folder", &problem), -1);
  EXPECT_EQ(problem, "is a directory, not a regular file");
  EXPECT_EQ(OpenRegularFile(dir / "none", &problem), -1);
  EXPECT_NE(problem.find("No such file"), std::string::npos);

  FdGuard fd(OpenRegularFile(dir / "file", &problem));
  ASSERT_TRUE(fd.valid());
  // Non-blocking mode may serve to open the file without waiting, but it must not stay on the
  // descriptor the caller gets.
  EXPECT_EQ(fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
  char buf[4];
  // Four bytes from offset 6; the count comes before the offset.
  EXPECT_EQ(PreadFully(fd.get(), buf, 4, 6), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  std::string data;
  EXPECT_TRUE(ReadRegularFile(dir / "file", &data, &problem));
  EXPECT_EQ(data, "0123456789");
}

TEST(FdGuard, ClosesOnceAndGivesUpOnRelease) {
  int fd = open("/dev/null", O_RDONLY);
  {
    FdGuard g(fd);
  }
  // The number is checked right after the guard ends, before another open could reuse it.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  fd = open("/dev/null", O_RDONLY);
  {
    FdGuard g(fd);
    EXPECT_EQ(g.Release(), fd);
  }
  // Release handed the descriptor back, so the end of the guard left it open.
  EXPECT_NE(fcntl(fd, F_GETFD), -1);
  FdGuard g(fd);
  EXPECT_TRUE(g.Close());
  // A guard that has closed must forget the number, or its destructor could close an unrelated
  // file that got the same one.
  EXPECT_FALSE(g.valid());
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

}  // namespace
