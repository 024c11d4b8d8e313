// Every file slbtool writes for the user (render, sheet, extract) goes through the one output
// file of the support library: a link is followed and its target written whole (the link
// stays), a FIFO or a device is written straight, "-" is standard output, and a write that
// fails or is cut short by a size limit or a signal leaves no file under the final name and no
// temporary file. Also: gzip data that would inflate past 1,000:1 is extracted only on --force.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "korvane_paths.h"
#include "libbuilder.h"
#include "slidemaker.h"
#include "testutil.h"

namespace {

using testutil::Exists;
using testutil::ListDir;
using testutil::ReadExample;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::SlbtoolArgv;
using testutil::TempDir;
using testutil::WriteFile;

// gzip's own compression of the bytes.
std::string Gzip(const TempDir& dir, const std::string& bytes) {
  WriteFile(dir / "to-compress", bytes);
  const RunResult r = dir.Run({"gzip", "-n", "-9", "-c", "to-compress"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  unlink((dir / "to-compress").c_str());
  return r.out;
}

// A drawing of about 300 KiB, several pieces of extract's writes: a DXF file of lines, which
// sheet draws as well.
std::string Drawing() {
  std::string d = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; d.size() < 300000; ++i)
    d += "0\nLINE\n8\n0\n10\n" + std::to_string(i) + "\n20\n0\n11\n" + std::to_string(i) + "\n21\n1\n";
  return d + "0\nENDSEC\n0\nEOF\n";
}

// A scratch directory with lib.slb: the real slide A, the slide L of 100 KiB (some 33,000
// vectors, a picture of some 3 MB) and the block V (Drawing() compressed). Each output but A's
// is written in several pieces.
struct Scratch : TempDir {
  Scratch() {
    WriteFile(*this / "lib.slb",
              libbuilder::Library({{"A", ReadExample("velisp-slide_kz.sld")},
                                   {"L", slidemaker::LargeSlide(100 * 1024)},
                                   {"V", libbuilder::Block(Gzip(*this, Drawing()))}}));
  }
};

struct Output {
  const char* name;
  std::vector<std::string> args;  // OUT stands for the output path
  std::vector<std::string> With(const std::string& out) const {
    std::vector<std::string> a;
    for (const std::string& arg : args) a.push_back(arg == "OUT" ? out : arg);
    return SlbtoolArgv(a);
  }
};
void PrintTo(const Output& o, std::ostream* os) { *os << o.name; }

const Output kOutputs[] = {
    {"Render", {"render", "lib.slb", "L", "OUT"}},
    {"Sheet", {"sheet", "lib.slb", "OUT"}},
    {"ExtractSlide", {"extract", "--force", "lib.slb", "L", "OUT"}},
    {"ExtractBlock", {"extract", "--force", "lib.slb", "V", "OUT"}},
};

// What the command writes to a plain new file.
std::string Expected(const Scratch& s, const Output& o) {
  const RunResult r = s.Run(o.With("expected"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string bytes = ReadFile(s / "expected");
  unlink((s / "expected").c_str());
  return bytes;
}

mode_t TypeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

class SlbtoolOutput : public ::testing::TestWithParam<Output> {};

TEST_P(SlbtoolOutput, LinkFifoDeviceAndStandardOutput) {
  const Output& o = GetParam();
  Scratch s;
  const std::string expected = Expected(s, o);
  ASSERT_FALSE(expected.empty());

  // A link is followed; its target is replaced whole, beside itself; the link stays.
  mkdir((s / "real").c_str(), 0755);
  WriteFile(s / "real/target", "the old contents");
  ASSERT_EQ(symlink("real/target", (s / "link").c_str()), 0);
  RunResult r = s.Run(o.With("link"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(TypeOf(s / "link"), (mode_t)S_IFLNK);
  EXPECT_TRUE(ReadFile(s / "real/target") == expected);
  EXPECT_EQ(ListDir(s / "real"), std::vector<std::string>{"target"});

  // A FIFO takes the bytes as they come and stays a FIFO.
  ASSERT_EQ(mkfifo((s / "fifo").c_str(), 0644), 0);
  std::string through_fifo;
  std::thread reader([&] { through_fifo = ReadFile(s / "fifo"); });
  r = s.Run(o.With("fifo"));
  reader.join();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(through_fifo == expected);
  EXPECT_EQ(TypeOf(s / "fifo"), (mode_t)S_IFIFO);

  // Devices stay devices; one that fails every write fails the command.
  r = s.Run(o.With("/dev/null"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = s.Run(o.With("/dev/full"));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("cannot be written: No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(TypeOf("/dev/null"), (mode_t)S_IFCHR);
  EXPECT_EQ(TypeOf("/dev/full"), (mode_t)S_IFCHR);

  // "-" is standard output, which then carries the data alone; the report goes to standard error.
  r = s.Run(o.With("-"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.out == expected);
  EXPECT_NE(r.err.find("-> -\n"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(s / "-"));
}

INSTANTIATE_TEST_SUITE_P(Table, SlbtoolOutput, ::testing::ValuesIn(kOutputs),
                         [](const ::testing::TestParamInfo<Output>& info) {
                           return std::string(info.param.name);
                         });

// Files of the scratch directory that an output could have left: the output, or a temporary.
std::vector<std::string> Made(const Scratch& s) {
  std::vector<std::string> made;
  for (const std::string& name : ListDir(s.path()))
    if (name != "lib.slb") made.push_back(name);
  return made;
}

TEST(SlbtoolOutputCutShort, BySizeLimitLeavesNoFile) {
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(o.name);
    Scratch s;
    const size_t size = Expected(s, o).size();
    // SIGXFSZ at its default ends the process; ignored, the write fails with EFBIG.
    for (const std::string& launcher :
         {std::string("exec \"$@\""), std::string("trap '' XFSZ; exec \"$@\"")}) {
      for (size_t limit : {(size_t)0, (size_t)1000, size / 2, size - 1}) {
        std::vector<std::string> argv = {"prlimit", "--fsize=" + std::to_string(limit), "--",
                                         "/bin/bash", "-c", launcher, "bash"};
        for (const std::string& a : o.With("out")) argv.push_back(a);
        const RunResult r = s.Run(argv);
        EXPECT_FALSE(r.exited && r.exit_code == 0) << launcher << " limit " << limit;
        EXPECT_TRUE(Made(s).empty()) << launcher << " limit " << limit << ": "
                                     << testing::PrintToString(Made(s));
      }
    }
  }
}

TEST(SlbtoolOutputCutShort, ByASignalLeavesNoFile) {
  if (korvane_paths::kSanitizedBuild)
    GTEST_SKIP() << "the sanitizer runtime's own writes would take the signal";
  Scratch s;
  // SIGTERM at the second write of the output (each is written in pieces of 64 KiB); the old
  // file stays as it was.
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(o.name);
    WriteFile(s / "out", "the old file");
    std::vector<std::string> argv = {"strace", "-qq", "-o", "/dev/null", "-e", "trace=write",
                                     "-e", "inject=write:signal=TERM:when=2"};
    for (const std::string& a : o.With("out")) argv.push_back(a);
    testutil::RunOptions options = s.options();
    options.env["ASAN_OPTIONS"] = std::string("detect_leaks=0");
    const RunResult r = testutil::Run(argv, options);
    EXPECT_FALSE(r.exited && r.exit_code == 0) << r.err;
    EXPECT_TRUE(ReadFile(s / "out") == "the old file") << "the old file was replaced";
    EXPECT_EQ(Made(s), std::vector<std::string>{"out"});
  }
}

// ---- extract --all: every member written, then all synced, then all named -------------------

// A fault part way through extract --all (injected with strace into the tool's own calls): a
// member whose write failed is missing and said to be, a failed sync names no member, and a
// signal leaves no temporary file; every file that has a member's name is that member whole.
TEST(SlbtoolExtractAll, AFaultPartWayLeavesNoHalfWrittenMember) {
  if (korvane_paths::kSanitizedBuild)
    GTEST_SKIP() << "the sanitizer runtime's own calls would take the fault";
  struct Case {
    const char* what;
    std::vector<std::string> inject;
    bool exits;                           // with status 2; otherwise SIGTERM ends the run
    std::vector<std::string> named;       // the files in out/ afterwards
    const char* err;
  };
  // The members' writes come first, one call for A, two (64 KiB and the rest) for L, then
  // V's; the names are given afterwards, in directory order, by renameat2.
  const std::vector<Case> cases = {
      {"the second write of L fails", {"-e", "trace=write", "-e", "inject=write:error=ENOSPC:when=3"},
       true, {"A.sld", "V.dxs", "members.list"}, "out/L.sld cannot be written: No space left on device"},
      {"the sync fails", {"-e", "trace=syncfs", "-e", "inject=syncfs:error=EIO"}, true, {},
       "out: cannot be written: the files could not be synced: Input/output error; no member was "
       "extracted"},
      {"SIGTERM at the second write of L", {"-e", "trace=write", "-e", "inject=write:signal=TERM:when=3"},
       false, {}, ""},
      {"SIGTERM as L gets its name",
       {"-e", "trace=renameat2", "-e", "inject=renameat2:signal=TERM:when=2"}, false,
       {"A.sld", "L.sld"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch s;
    testutil::RunOptions options = s.options();
    const RunResult r = testutil::Run(
        testutil::Traced(c.inject, SlbtoolArgv({"extract", "--all", "lib.slb", "out"}), &options),
        options);
    if (c.exits) {
      EXPECT_TRUE(r.exited && r.exit_code == 2) << r.exit_code << " " << r.signal << r.err;
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    } else {
      EXPECT_FALSE(r.exited) << r.err;
      EXPECT_EQ(r.signal, SIGTERM);
    }
    EXPECT_EQ(ListDir(s / "out"), c.named) << "a temporary file or a member too many";
    const RunResult whole = s.Run(SlbtoolArgv({"extract", "--all", "lib.slb", "whole"}));
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    for (const std::string& name : ListDir(s / "out")) {
      if (name == "members.list") continue;
      EXPECT_TRUE(ReadFile(s / ("out/" + name)) == ReadFile(s / ("whole/" + name))) << name;
    }
  }
}

// ---- Gzip data that inflates far beyond its size ---------------------------------------------

TEST(SlbtoolExtract, InflatingPast1000To1NeedsForce) {
  Scratch s;
  const std::string zeros(8u << 20, '\0');
  const std::string gz = Gzip(s, zeros);
  ASSERT_GT(zeros.size(), 1000 * gz.size()) << "gzip compressed zeros less than 1000:1";
  WriteFile(s / "bomb.slb", libbuilder::Library({{"BOMB", libbuilder::Block(gz)}}));

  RunResult r = s.Run(SlbtoolArgv({"extract", "bomb.slb", "BOMB", "bomb.dxs"}));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("would inflate to more than 1000 times its " + std::to_string(gz.size()) +
                       " bytes of gzip data; nothing was written (give --force"),
            std::string::npos) << r.err;
  EXPECT_FALSE(Exists(s / "bomb.dxs"));
  r = s.Run(SlbtoolArgv({"extract", "--all", "bomb.slb", "all"}));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(ListDir(s / "all"), std::vector<std::string>{"members.list"});  // and no drawing
  // Listing and checking stream it and need no such leave.
  r = s.Run(SlbtoolArgv({"verify", "bomb.slb"}));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  r = s.Run(SlbtoolArgv({"extract", "--force", "bomb.slb", "BOMB", "bomb.dxs"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(ReadFile(s / "bomb.dxs") == zeros);
}

}  // namespace
