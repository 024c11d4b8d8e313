// What the tools print and how they end when the surroundings are hostile: member names with
// control bytes (which must never reach a terminal raw), a standard output that cannot be
// written (which must not be reported as success), and a memory limit below a member's size
// (which must end in a message, never in an uncaught exception).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane_paths.h"
#include "libbuilder.h"
#include "slidemaker.h"
#include "testutil.h"

extern char** environ;

namespace {

using testutil::Exists;
using testutil::ListDir;
using testutil::ReadExample;
using testutil::RawControls;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::SlbtoolArgv;
using testutil::TempDir;
using testutil::WriteFile;

size_t Lines(const std::string& text) { return (size_t)std::count(text.begin(), text.end(), '\n'); }

// ---- Control bytes in member names -----------------------------------------------------------

// Names that would retitle the terminal (OSC ... BEL), forge a listing line (LF), overwrite the
// line (CR), and clear the screen with a C1 CSI in UTF-8; one in Latin-1, whose high byte is a
// letter and stays; and a damaged slide whose name carries ESC as well.
const std::string kRetitle = "T\x1b]0;owned\x07";
const std::string kForged = "F\nFORGED        140   1  slide";
const std::string kOverwrite = "R\rX\x7f";
const std::string kC1 = "C\xc2\x9b" "2J";
const std::string kLatin1 = "CAF\xc9";
const std::string kDamaged = "D\x1b[2J";

std::string NamesLibrary() {
  const std::string slide = ReadExample("velisp-slide_dn.sld");
  return libbuilder::Library({{kRetitle, slide}, {kForged, slide}, {kOverwrite, slide},
                              {kC1, slide}, {kLatin1, slide}, {kDamaged, slide.substr(0, 100)}});
}

TEST(HostileNames, AreShownEscapedInEveryReport) {
  TempDir dir;
  WriteFile(dir / "lib.slb", NamesLibrary());
  WriteFile(dir / "new.sld", ReadExample("velisp-slide_kz.sld"));
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    int status;
    size_t out_lines;     // lines on standard output
    std::string shown;    // an escaped name that must appear
  };
  const std::vector<Case> cases = {
      {"list", SlbtoolArgv({"list", "lib.slb"}), 0, 8, "T\\x1b]0;owned\\x07"},
      {"verify", SlbtoolArgv({"verify", "lib.slb"}), 2, 1, "D\\x1b[2J"},
      {"extract", SlbtoolArgv({"extract", "lib.slb", kForged, "one.sld"}), 0, 1, "F\\x0aFORGED"},
      {"render", SlbtoolArgv({"render", "lib.slb", kC1, "one.svg"}), 0, 1, "C\\xc2\\x9b2J"},
      {"sheet", SlbtoolArgv({"sheet", "lib.slb", "sheet.svg"}), 2, 1, "D\\x1b[2J"},
      {"extract --all", SlbtoolArgv({"extract", "--all", "lib.slb", "out"}), 0, 7, "R\\x0dX\\x7f"},
      {"replace", SlbtoolArgv({"replace", "lib.slb", kRetitle, "new.sld"}), 0, 1, "T\\x1b]0;owned\\x07"},
      {"delete", SlbtoolArgv({"delete", "lib.slb", kOverwrite}), 0, 1, "R\\x0dX\\x7f"},
      {"sldlibadd", {korvane_paths::kSldlibadd, "lib.slb", "new.sld"}, 0, 0,
       "Writing  slide F\\x0aFORGED"},
  };
  for (const Case& c : cases) {
    const RunResult r = dir.Run(c.argv);
    EXPECT_EQ(r.exit_code, c.status) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(RawControls(r.out), "") << c.what << ": raw control bytes on standard output";
    EXPECT_EQ(RawControls(r.err), "") << c.what << ": raw control bytes on standard error";
    if (c.out_lines > 0) {
      EXPECT_EQ(Lines(r.out), c.out_lines) << c.what << "\n" << r.out;
    }
    EXPECT_NE((r.out + r.err).find(c.shown), std::string::npos) << c.what << "\n" << r.out << r.err;
  }
  // Bytes from 0x80 up that are no controls stay as they are.
  const RunResult list = dir.Run(SlbtoolArgv({"list", "lib.slb"}));
  EXPECT_NE(list.out.find(kLatin1 + " "), std::string::npos) << list.out;
  // JSON keeps its own escapes.
  const RunResult json = dir.Run(SlbtoolArgv({"list", "--json", "lib.slb"}));
  EXPECT_NE(json.out.find("\"T\\u001b]0;owned\\u0007\""), std::string::npos) << json.out;
  // File names made from the names hold no control bytes either; names that meet after the
  // mapping are reported, not overwritten.
  for (const std::string& name : ListDir(dir / "out")) EXPECT_EQ(RawControls(name), "") << name;
  EXPECT_EQ(RawControls(ReadFile(dir / "out/members.list")), "");
  EXPECT_TRUE(Exists(dir / "out/T_]0;owned_.sld"));
  EXPECT_TRUE(Exists(dir / "out/F_FORGED        140   1  slide.sld"));
  EXPECT_TRUE(Exists(dir / "out/C_2J.sld"));
  EXPECT_TRUE(Exists(dir / ("out/" + kLatin1 + ".sld")));
}

TEST(HostileNames, BlklibaddShowsTheNewMemberNameEscaped) {
  TempDir dir;
  WriteFile(dir / "lib.dxl", libbuilder::Library({}));
  WriteFile(dir / "v\x1b[2J.dxs", "0\nEOF\n");
  const RunResult r = dir.Run({korvane_paths::kBlklibadd, "lib.dxl", "v\x1b[2J.dxs"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("\nNew member name = V\\x1b[2J "), std::string::npos) << r.out;
  // The paths are the user's own and are printed as given.
  EXPECT_NE(r.out.find("\nCompresssing file \"v\x1b[2J.dxs\" "), std::string::npos);
  EXPECT_EQ(libbuilder::Members(ReadFile(dir / "lib.dxl"))[0].name, "V\x1b[2J");
}

// ---- A standard output that cannot be written ------------------------------------------------

// Runs argv in dir with standard output a pipe whose reader has gone; returns the exit status
// (or 128 + the signal) and standard error.
int RunIntoAClosedPipe(const TempDir& dir, const std::vector<std::string>& argv, std::string* err) {
  int p[2];
  if (pipe(p) != 0) return -1;
  close(p[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, p[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> cd = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir.path()};
  cd.insert(cd.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (const std::string& a : cd) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(p[1]);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  *err = ReadFile(dir / "stderr");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct LostOutput {
  const char* name;
  std::vector<std::string> argv;
  int status;            // with standard output lost
  bool changes_library;  // the run updates lib.slb (or lib.dxl)
};
void PrintTo(const LostOutput& c, std::ostream* os) { *os << c.name; }

std::vector<LostOutput> LostOutputs() {
  return {
      {"List", SlbtoolArgv({"list", "lib.slb"}), 2, false},
      {"ListJson", SlbtoolArgv({"list", "--json", "lib.slb"}), 2, false},
      {"Verify", SlbtoolArgv({"verify", "lib.slb"}), 2, false},
      {"Extract", SlbtoolArgv({"extract", "lib.slb", "A", "a.sld"}), 2, false},
      // A change that was made, with its report lost: 3, never the 2 that promises no change.
      {"Delete", SlbtoolArgv({"delete", "lib.slb", "A"}), 3, true},
      {"Add", SlbtoolArgv({"add", "lib.slb", "new.sld"}), 3, true},
      {"Sldlibadd", {korvane_paths::kSldlibadd, "lib.slb", "new.sld"}, 3, true},
      {"Blklibadd", {korvane_paths::kBlklibadd, "lib.dxl", "new.dxs"}, 3, true},
      // A run that failed and could not say so either keeps its 2.
      {"SldlibaddFailing", {korvane_paths::kSldlibadd, "lib.slb", "missing.sld"}, 2, false},
  };
}

class HostileStandardOutput : public ::testing::TestWithParam<LostOutput> {};

TEST_P(HostileStandardOutput, LostIsNeverSuccess) {
  const LostOutput& c = GetParam();
  for (const char* where : {"/dev/full", "closed", "pipe without a reader"}) {
    SCOPED_TRACE(where);
    TempDir dir;
    WriteFile(dir / "lib.slb", libbuilder::Library({{"A", ReadExample("velisp-slide_dn.sld")}}));
    WriteFile(dir / "lib.dxl", libbuilder::Library({}));
    WriteFile(dir / "new.sld", ReadExample("velisp-slide_kz.sld"));
    WriteFile(dir / "new.dxs", "0\nEOF\n");
    const std::string library = c.argv[0] == korvane_paths::kBlklibadd ? "lib.dxl" : "lib.slb";
    const std::string before = ReadFile(dir / library);
    int status;
    std::string err;
    if (std::string(where) == "pipe without a reader") {
      status = RunIntoAClosedPipe(dir, c.argv, &err);
    } else {
      std::vector<std::string> argv = {"/bin/sh", "-c",
                                       std::string("exec \"$0\" \"$@\" ") +
                                           (where[0] == '/' ? "> /dev/full" : ">&-")};
      argv.insert(argv.end(), c.argv.begin(), c.argv.end());
      const RunResult r = dir.Run(argv);
      status = r.exited ? r.exit_code : 128 + r.signal;
      err = r.err;
    }
    EXPECT_EQ(status, c.status) << err;
    EXPECT_NE(err.find("standard output"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(dir / library) != before, c.changes_library);
    for (const std::string& name : ListDir(dir.path()))
      EXPECT_EQ(name.find("tl2mp~"), std::string::npos) << "left behind: " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileStandardOutput, ::testing::ValuesIn(LostOutputs()),
                         [](const ::testing::TestParamInfo<LostOutput>& info) {
                           return std::string(info.param.name);
                         });

// ---- A memory limit below a member's size ----------------------------------------------------

TEST(HostileMemoryLimit, LargeMembersAreReadInPiecesOrRefusedWithAMessage) {
  if (korvane_paths::kSanitizedBuild)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit that would bite";
  TempDir dir;
  const size_t kLimit = 48u << 20, kBig = 64u << 20;
  const std::string big = slidemaker::LargeSlide(kBig);
  const std::string small = ReadExample("velisp-slide_dn.sld");
  WriteFile(dir / "lib.slb", libbuilder::Library({{"SMALL", small}, {"BIG", big}}));
  WriteFile(dir / "big.sld", big);
  WriteFile(dir / "small.slb", libbuilder::Library({{"SMALL", small}}));
  auto limited = [&](const std::vector<std::string>& argv) {
    std::vector<std::string> all = {"prlimit", "--as=" + std::to_string(kLimit), "--"};
    all.insert(all.end(), argv.begin(), argv.end());
    return dir.Run(all);
  };
  // What needs only pieces of the member works under the limit.
  RunResult r = limited(SlbtoolArgv({"verify", "lib.slb"}));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  r = limited(SlbtoolArgv({"list", "lib.slb"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("BIG "), std::string::npos);
  r = limited(SlbtoolArgv({"extract", "--all", "lib.slb", "out"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(ReadFile(dir / "out/BIG.sld") == big);
  r = limited(SlbtoolArgv({"delete", "lib.slb", "SMALL"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(ReadFile(dir / "lib.slb") == libbuilder::Library({{"BIG", big}}));

  // What must hold the whole member fails with a message and leaves everything as it was.
  const std::string library = ReadFile(dir / "small.slb");
  r = limited(SlbtoolArgv({"replace", "small.slb", "SMALL", "big.sld"}));
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_NE(r.err.find("big.sld: is too large to be held in memory"), std::string::npos) << r.err;
  r = limited({korvane_paths::kSldlibadd, "small.slb", "big.sld"});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_NE(r.out.find("Can not read the member file \"big.sld\" whole (not enough memory)"),
            std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(dir / "small.slb"), library);
  for (const std::string& name : ListDir(dir.path()))
    EXPECT_EQ(name.find("tl2mp~"), std::string::npos) << "left behind: " << name;
}

}  // namespace
