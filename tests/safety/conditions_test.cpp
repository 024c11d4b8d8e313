// The append tools under hostile conditions: a file-size limit, programs missing from PATH,
// SIGCHLD ignored by the parent, a .gz that already exists, a read-only directory, a stale
// temporary file of a killed run, twenty writers at once, and a waiter that holds the old
// file while another run replaces it. Each keeps the promise: the library is the old or the
// new one byte for byte, and a run that reported failure left the old one and no temporary.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "safety_util.h"
#include "testutil.h"

extern char** environ;

namespace {

using safety::Member;
using safety::Scene;

const std::string kOldLibrary() { return testutil::ReadExample("velisp-mylib.slb"); }
std::string SlideBytes() { return testutil::ReadExample("velisp-slide_kz.sld"); }

// The library a clean run makes from the same scene.
std::string CleanResult(bool block) {
  Scene scene(block, kOldLibrary(), SlideBytes());
  testutil::RunResult run = scene.Run();
  EXPECT_TRUE(run.exited && run.exit_code == 0) << run.out;
  return testutil::ReadFile(scene.library);
}

void ExpectFailedCleanly(const Scene& scene, const testutil::RunResult& run) {
  EXPECT_TRUE(run.exited && run.exit_code == 2) << run.out << run.err;
  EXPECT_EQ(run.out.find("processed. Ok."), std::string::npos) << run.out;
  EXPECT_TRUE(testutil::ReadFile(scene.library) == scene.old_bytes) << "the library changed";
  EXPECT_TRUE(safety::TempFilesIn(scene.dir.path()).empty());
}

// bash passes an ignored disposition on to the program it execs.
std::vector<std::string> WithIgnored(const std::string& signal_name,
                                     const std::vector<std::string>& argv) {
  std::vector<std::string> out = {"/bin/bash", "-c", "trap '' " + signal_name + "; exec \"$@\"",
                                  "bash"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

// ---- A file-size limit -----------------------------------------------------------------------

TEST(SafetyFileSizeLimit, FailsWholeWithSigxfszIgnoredOrNot) {
  const std::string new_library = CleanResult(false);
  const size_t old_size = kOldLibrary().size(), new_size = new_library.size();
  std::set<size_t> limits = {0, 1, old_size - 1, old_size, old_size + 36, new_size - 1, new_size};
  for (size_t l = 0; l < new_size; l += 97) limits.insert(l);
  int cases = 0;
  for (bool ignored : {true, false}) {
    for (size_t limit : limits) {
      SCOPED_TRACE(std::string(ignored ? "SIGXFSZ ignored" : "SIGXFSZ default") +
                   ", limit " + std::to_string(limit));
      Scene scene(false, kOldLibrary(), SlideBytes());
      std::vector<std::string> argv = {"prlimit", "--fsize=" + std::to_string(limit), "--"};
      for (const std::string& a : scene.Argv()) argv.push_back(a);
      if (ignored) argv = WithIgnored("XFSZ", argv);
      testutil::RunResult run = testutil::Run(argv);
      ++cases;
      if (limit >= new_size) {
        EXPECT_TRUE(run.exited && run.exit_code == 0) << run.out << run.err;
        EXPECT_TRUE(testutil::ReadFile(scene.library) == new_library);
      } else if (ignored || run.exited) {
        // Ignored, the write fails with EFBIG; by default cp may die of SIGXFSZ, which the
        // tool reports as a failure.
        ExpectFailedCleanly(scene, run);
      } else {
        // The tool itself died of SIGXFSZ while writing the temporary file.
        EXPECT_EQ(run.signal, SIGXFSZ);
        EXPECT_TRUE(testutil::ReadFile(scene.library) == scene.old_bytes);
      }
      if (HasFailure()) return;
    }
  }
  printf("[ figures ] file-size limits: %d runs, all held\n", cases);
}

// ---- Programs missing from PATH --------------------------------------------------------------

struct Missing {
  bool block;
  const char* program;
};

void PrintTo(const Missing& m, std::ostream* os) {
  *os << (m.block ? "blklibadd" : "sldlibadd") << " without " << m.program;
}

class SafetyMissingProgram : public ::testing::TestWithParam<Missing> {};

TEST_P(SafetyMissingProgram, FailsBeforeTouchingTheLibrary) {
  const Missing m = GetParam();
  Scene scene(m.block, kOldLibrary(), SlideBytes());
  testutil::TempDir bin;
  for (const char* p : {"cp", "mv", "gzip"}) {
    if (std::string(p) == m.program) continue;
    for (const char* dir : {"/usr/bin/", "/bin/"}) {
      std::string real = std::string(dir) + p;
      if (access(real.c_str(), X_OK) == 0) {
        ASSERT_EQ(symlink(real.c_str(), (bin / p).c_str()), 0);
        break;
      }
    }
  }
  testutil::RunOptions options;
  options.env["PATH"] = bin.path();
  testutil::RunResult run = scene.Run(options);
  ExpectFailedCleanly(scene, run);
  EXPECT_NE(run.out.find(std::string("\nCan not run \"") + m.program + "\""), std::string::npos)
      << run.out;
  if (std::string(m.program) == "gzip") {
    EXPECT_TRUE(testutil::Exists(scene.member));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SafetyMissingProgram,
                         ::testing::Values(Missing{false, "cp"}, Missing{false, "mv"},
                                           Missing{true, "gzip"}, Missing{true, "cp"},
                                           Missing{true, "mv"}),
                         [](const ::testing::TestParamInfo<Missing>& info) {
                           return std::string(info.param.block ? "blklibadd_" : "sldlibadd_") +
                                  info.param.program;
                         });

// ---- SIGCHLD ignored by the parent -----------------------------------------------------------

TEST(SafetySigchldIgnored, StatusesStillCount) {
  // The launcher really hands on an ignored SIGCHLD (bit 17 of SigIgn).
  testutil::RunResult status = testutil::Run(WithIgnored("CHLD", {"cat", "/proc/self/status"}));
  size_t at = status.out.find("SigIgn:\t");
  ASSERT_NE(at, std::string::npos);
  ASSERT_TRUE(std::stoull(status.out.substr(at + 8, 16), nullptr, 16) & (1ull << (SIGCHLD - 1)));

  for (bool block : {false, true}) {
    const std::string new_library = CleanResult(block);
    {
      // A good run must still see its children succeed.
      Scene scene(block, kOldLibrary(), SlideBytes());
      testutil::RunResult run = testutil::Run(WithIgnored("CHLD", scene.Argv()));
      EXPECT_TRUE(run.exited && run.exit_code == 0) << run.out;
      EXPECT_TRUE(testutil::ReadFile(scene.library) == new_library);
    }
    {
      // And a failing child must still be seen failing.
      Scene scene(block, kOldLibrary(), SlideBytes());
      testutil::TempDir bin;
      testutil::WriteScript(bin / "mv", "exit 1\n");
      testutil::RunOptions options;
      options.env["PATH"] = bin.path() + ":" + getenv("PATH");
      testutil::RunResult run = testutil::Run(WithIgnored("CHLD", scene.Argv()), options);
      ExpectFailedCleanly(scene, run);
    }
  }
}

// ---- A .gz that already exists, standard input not a terminal --------------------------------

TEST(SafetyExistingGz, RefusedAndLeftAlone) {
  Scene scene(true, kOldLibrary(), SlideBytes());
  testutil::WriteFile(scene.member + ".gz", "an older compressed drawing");
  testutil::RunOptions options;
  options.stdin_data = std::string("y\n");  // a pipe, not a terminal: gzip must not ask
  testutil::RunResult run = scene.Run(options);
  ExpectFailedCleanly(scene, run);
  EXPECT_NE(run.out.find("\nCan not compress"), std::string::npos) << run.out;
  EXPECT_EQ(testutil::ReadFile(scene.member + ".gz"), "an older compressed drawing");
  EXPECT_TRUE(testutil::ReadFile(scene.member) == SlideBytes());
}

// ---- A read-only library directory -----------------------------------------------------------

TEST(SafetyReadOnlyDirectory, NobodyCannotReplaceTheLibrary) {
  if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
  for (bool backup_writable : {true, false}) {
    for (bool block : {false, true}) {
      SCOPED_TRACE(std::string(block ? "blklibadd" : "sldlibadd") +
                   (backup_writable ? ", backup writable" : ", backup read-only"));
      Scene scene(block, kOldLibrary(), SlideBytes());
      // Everything the other user needs: the directory (read-only for it), the programs, and
      // a member it may compress where gzip runs.
      testutil::TempDir tools;
      chmod(tools.path().c_str(), 0755);
      const std::string tool = tools / (block ? "blklibadd" : "sldlibadd");
      testutil::WriteFile(tool, testutil::ReadFile(block ? safety::Blklibadd() : safety::Sldlibadd()));
      chmod(tool.c_str(), 0755);
      chmod(scene.dir.path().c_str(), 0755);
      chmod(scene.backup.c_str(), backup_writable ? 0666 : 0644);
      std::string member = scene.member;
      if (block) {
        member = tools / "drawing.dxs";
        testutil::WriteFile(member, SlideBytes());
        chmod(tools.path().c_str(), 0777);
      }
      testutil::RunResult run = testutil::Run(
          {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", tool,
           scene.library, member});
      ExpectFailedCleanly(scene, run);
      // The new backup is made beside the old one and renamed onto it, so a writable backup
      // file in a read-only directory is no more use than a read-only one.
      EXPECT_NE(run.out.find("\nCan not back up the library"), std::string::npos) << run.out;
      EXPECT_EQ(testutil::ReadFile(scene.backup), safety::kBackupSentinel);
    }
  }
}

// ---- A stale temporary file of a killed run --------------------------------------------------

TEST(SafetyStaleTemporary, NextRunSucceedsAndLeavesItAlone) {
  const std::string new_library = CleanResult(false);
  Scene scene(false, kOldLibrary(), SlideBytes());
  // Kill a run at its first fsync, the temporary file's.
  std::vector<std::string> argv = {"strace", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                                   "-e", "inject=fsync:signal=KILL:when=1"};
  for (const std::string& a : scene.Argv()) argv.push_back(a);
  testutil::RunOptions options;
  options.env["ASAN_OPTIONS"] = std::string("detect_leaks=0");  // no leak check under ptrace
  testutil::RunResult killed = testutil::Run(argv, options);
  ASSERT_FALSE(killed.exited);
  ASSERT_EQ(killed.signal, SIGKILL);
  ASSERT_TRUE(testutil::ReadFile(scene.library) == scene.old_bytes);
  std::vector<std::string> stale = safety::TempFilesIn(scene.dir.path());
  ASSERT_EQ(stale.size(), 1u);
  const std::string stale_bytes = testutil::ReadFile(scene.dir / stale[0]);

  testutil::RunResult run = scene.Run();
  EXPECT_TRUE(run.exited && run.exit_code == 0) << run.out;
  EXPECT_TRUE(testutil::ReadFile(scene.library) == new_library);
  EXPECT_EQ(safety::TempFilesIn(scene.dir.path()), stale);
  EXPECT_TRUE(testutil::ReadFile(scene.dir / stale[0]) == stale_bytes);
}

// ---- Concurrent writers ----------------------------------------------------------------------

pid_t Spawn(const std::vector<std::string>& argv, const std::string& out_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int err = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(err, 0) << argv[0];
  return err == 0 ? pid : -1;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return status;
}

TEST(SafetyConcurrentWriters, AllTwentyLand) {
  constexpr int kWriters = 20;
  for (bool block : {false, true}) {
    SCOPED_TRACE(block ? "blklibadd" : "sldlibadd");
    Scene scene(block, kOldLibrary(), SlideBytes());
    std::vector<pid_t> pids;
    std::vector<std::string> contents;
    for (int i = 0; i < kWriters; ++i) {
      const std::string base = "m" + std::to_string(100 + i);
      const std::string member = scene.dir / (base + (block ? ".dxs" : ".sld"));
      contents.push_back(SlideBytes() + std::string((size_t)i + 1, (char)('a' + i)));
      testutil::WriteFile(member, contents.back());
      pids.push_back(Spawn({block ? safety::Blklibadd() : safety::Sldlibadd(), scene.library,
                            member},
                           scene.dir / (base + ".out")));
    }
    for (int i = 0; i < kWriters; ++i) {
      int status = Wait(pids[i]);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << testutil::ReadFile(scene.dir / ("m" + std::to_string(100 + i) + ".out"));
    }
    std::vector<Member> members;
    ASSERT_TRUE(libbuilder::Parse(testutil::ReadFile(scene.library), &members));
    ASSERT_EQ(members.size(), 2u + kWriters);
    std::set<std::string> seen;
    for (size_t k = 2; k < members.size(); ++k) {
      const int i = std::stoi(members[k].name.substr(1)) - 100;
      ASSERT_TRUE(i >= 0 && i < kWriters) << members[k].name;
      seen.insert(members[k].name);
      if (block) {
        EXPECT_EQ(members[k].bytes.substr(4, 4), "\xF8\xF8\xF9\xF9");
      } else {
        EXPECT_TRUE(members[k].bytes == contents[i]) << members[k].name;
      }
    }
    EXPECT_EQ(seen.size(), (size_t)kWriters);
    EXPECT_TRUE(safety::TempFilesIn(scene.dir.path()).empty());
  }
}

// ---- A waiter that holds the old file while another run replaces it ---------------------------

// True once pid waits for a lock (a "->" line of /proc/locks names it).
bool WaitsForLock(pid_t pid) {
  const std::string locks = testutil::ReadFile("/proc/locks");
  size_t at = 0;
  while ((at = locks.find("->", at)) != std::string::npos) {
    size_t end = locks.find('\n', at);
    std::string line = locks.substr(at, end - at);
    if (line.find(" " + std::to_string(pid) + " ") != std::string::npos) return true;
    at = end;
  }
  return false;
}

TEST(SafetyWaiter, RunThatWaitedAppendsToTheReplacement) {
  Scene scene(false, kOldLibrary(), SlideBytes());
  // We are "another run": we hold the lock, and the old file stays open in our hands.
  int held = open(scene.library.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  pid_t waiter = Spawn(scene.Argv(), scene.dir / "waiter.out");
  ASSERT_GT(waiter, 0);
  bool waiting = false;
  for (int i = 0; i < 1000 && !waiting; ++i) {
    waiting = WaitsForLock(waiter);
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(waiting) << "the second run never waited for the lock";
  EXPECT_EQ(waitpid(waiter, nullptr, WNOHANG), 0) << "it finished while the lock was held";

  // Replace the library as a run does: a complete new file renamed onto it.
  std::vector<Member> members;
  ASSERT_TRUE(libbuilder::Parse(scene.old_bytes, &members));
  members.push_back({"OTHER", testutil::ReadExample("velisp-slide_dn.sld")});
  const std::string replaced = libbuilder::Library(members);
  testutil::WriteFile(scene.dir / "replacement", replaced);
  ASSERT_EQ(rename((scene.dir / "replacement").c_str(), scene.library.c_str()), 0);
  close(held);  // releases the lock on the old file

  int status = Wait(waiter);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << testutil::ReadFile(scene.dir / "waiter.out");
  std::vector<Member> now;
  ASSERT_TRUE(libbuilder::Parse(testutil::ReadFile(scene.library), &now));
  ASSERT_EQ(now.size(), 4u) << "the waiter wrote onto the old file";
  EXPECT_EQ(now[2].name, "OTHER");
  EXPECT_EQ(now[3].name, "MEMBER");
  EXPECT_TRUE(now[3].bytes == SlideBytes());
}

TEST(SafetyWaiter, ReaderOfTheOldFileKeepsItWhole) {
  const std::string new_library = CleanResult(false);
  Scene scene(false, kOldLibrary(), SlideBytes());
  int reader = open(scene.library.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  testutil::RunResult run = scene.Run();
  EXPECT_TRUE(run.exited && run.exit_code == 0) << run.out;
  EXPECT_TRUE(testutil::ReadFile(scene.library) == new_library);
  // The open descriptor still reads the old library, all of it.
  std::string seen(scene.old_bytes.size() + 16, '\0');
  ssize_t got = pread(reader, seen.data(), seen.size(), 0);
  close(reader);
  ASSERT_EQ(got, (ssize_t)scene.old_bytes.size());
  seen.resize((size_t)got);
  EXPECT_TRUE(seen == scene.old_bytes);
}

}  // namespace
