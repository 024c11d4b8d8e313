// What another user, or a careless one, can leave where the tools read and write, for the
// programs that back a library up and replace it (sldlibadd, blklibadd, and slbtool's delete,
// replace, add and rename, which share their rewrite with order) and for slbtool's readers:
// links, hard links, directories, FIFOs and sockets at the backup path; a dangling link at the
// temporary name; a FIFO as library or member; links in the directory of extract --all; and a
// failed blklibadd run, which must give the drawing back.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane_paths.h"
#include "libbuilder.h"
#include "testutil.h"

namespace {

using testutil::Exists;
using testutil::ListDir;
using testutil::ReadExample;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

const char kVictim[] = "someone else's file\n";
const char kDrawing[] = "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";

// A scratch directory with a slide library lib.slb (members A and B), an empty block library
// lib.dxl, a slide new.sld, a drawing new.dxs (mode 0640, a fixed time) and a file that belongs
// to someone else, victim.
struct Scratch : TempDir {
  Scratch() {
    WriteFile(*this / "lib.slb", libbuilder::Library({{"A", ReadExample("velisp-slide_dn.sld")},
                                                      {"B", ReadExample("velisp-slide_kss.sld")}}));
    WriteFile(*this / "lib.dxl", libbuilder::Library({}));
    WriteFile(*this / "new.sld", ReadExample("velisp-slide_kz.sld"));
    WriteFile(*this / "new.dxs", kDrawing);
    chmod((*this / "new.dxs").c_str(), 0640);
    struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
    utimes((*this / "new.dxs").c_str(), times);
    WriteFile(*this / "victim", kVictim);
  }
};

struct stat LStat(const std::string& path) {
  struct stat st;
  memset(&st, 0, sizeof st);
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// One of the programs that back the library up before they replace it, as a user runs it in
// the scratch directory.
struct Editor {
  const char* name;
  const char* library;  // in the scratch directory
  std::vector<std::string> args;
};
void PrintTo(const Editor& e, std::ostream* os) { *os << e.name; }

std::vector<Editor> Editors() {
  return {{"sldlibadd", "lib.slb", {korvane_paths::kSldlibadd, "lib.slb", "new.sld"}},
          {"blklibadd", "lib.dxl", {korvane_paths::kBlklibadd, "lib.dxl", "new.dxs"}},
          {"slbtool_delete", "lib.slb", {korvane_paths::kSlbtool, "delete", "lib.slb", "B"}},
          {"slbtool_replace", "lib.slb",
           {korvane_paths::kSlbtool, "replace", "lib.slb", "A", "new.sld"}},
          {"slbtool_add", "lib.slb", {korvane_paths::kSlbtool, "add", "lib.slb", "new.sld"}},
          {"slbtool_rename", "lib.slb", {korvane_paths::kSlbtool, "rename", "lib.slb", "A", "C"}}};
}

// The drawing of blklibadd is where it was, as it was: bytes, mode and time.
void ExpectTheDrawingAsItWas(const Scratch& s) {
  ASSERT_TRUE(Exists(s / "new.dxs")) << "the drawing is gone";
  EXPECT_EQ(ReadFile(s / "new.dxs"), kDrawing);
  const struct stat st = LStat(s / "new.dxs");
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtime, 1700000000);
  EXPECT_FALSE(Exists(s / "new.dxs.gz"));
}

// ---- What lies at the backup path ------------------------------------------------------------

struct Planted {
  const char* name;
  std::function<void(Scratch&)> plant;  // makes lib.bak (or acts while cp runs)
  const char* refusal;                  // "": the backup replaces what was there
};
void PrintTo(const Planted& p, std::ostream* os) { *os << p.name; }

int MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  const int r = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  close(fd);
  return r;
}

const Planted kPlanted[] = {
    {"NothingThere", [](Scratch&) {}, ""},
    {"SymlinkToAFile", [](Scratch& s) { symlink("victim", (s / "lib.bak").c_str()); }, ""},
    {"DanglingSymlink", [](Scratch& s) { symlink("made/by-cp", (s / "lib.bak").c_str()); }, ""},
    {"HardLinkToAFile", [](Scratch& s) { link((s / "victim").c_str(), (s / "lib.bak").c_str()); }, ""},
    {"SymlinkToADirectory",
     [](Scratch& s) {
       mkdir((s / "folder").c_str(), 0755);
       symlink("folder", (s / "lib.bak").c_str());
     },
     ""},
    // A link planted after the tool looked: cp is already running.
    {"SymlinkPlantedWhileCpRuns",
     [](Scratch& s) {
       s.FakeProgram("cp", "ln -s victim '" + (s / "lib.bak") + "'\nexec /bin/cp \"$@\"\n");
     },
     ""},
    {"Directory", [](Scratch& s) { mkdir((s / "lib.bak").c_str(), 0755); }, "is a directory"},
    {"Fifo", [](Scratch& s) { mkfifo((s / "lib.bak").c_str(), 0644); }, "is a named pipe (FIFO)"},
    {"Socket", [](Scratch& s) { MakeSocket(s / "lib.bak"); }, "is a socket"},
};

class HostileBackup : public ::testing::TestWithParam<std::tuple<Editor, Planted>> {};

TEST_P(HostileBackup, IsReplacedOrRefusedNeverWrittenThrough) {
  const Editor& editor = std::get<0>(GetParam());
  const Planted& planted = std::get<1>(GetParam());
  Scratch s;
  planted.plant(s);
  const bool block = std::string(editor.name) == "blklibadd";
  const std::string old_library = ReadFile(s / editor.library);
  const std::vector<std::string> before = ListDir(s.path());
  const mode_t planted_type = Exists(s / "lib.bak") ? LStat(s / "lib.bak").st_mode & S_IFMT : 0;
  s.options().timeout_seconds = 30;  // a FIFO that were opened would hang the run

  const RunResult r = s.Run(editor.args);
  const std::string said = r.out + r.err;
  EXPECT_EQ(ReadFile(s / "victim"), kVictim) << "written through the backup path";
  if (*planted.refusal) {
    EXPECT_EQ(r.exit_code, 2) << said;
    EXPECT_NE(said.find("lib.bak\" " + std::string(planted.refusal)), std::string::npos) << said;
    EXPECT_EQ(ReadFile(s / editor.library), old_library);
    EXPECT_EQ(LStat(s / "lib.bak").st_mode & S_IFMT, planted_type) << "the planted file changed";
    if (S_ISDIR(planted_type)) {
      EXPECT_TRUE(ListDir(s / "lib.bak").empty());
    }
    if (block) ExpectTheDrawingAsItWas(s);
    EXPECT_EQ(ListDir(s.path()), before) << "something was left behind";
    return;
  }
  ASSERT_EQ(r.exit_code, 0) << said;
  const struct stat backup = LStat(s / "lib.bak");
  EXPECT_TRUE(S_ISREG(backup.st_mode)) << "the backup is not a file of its own";
  EXPECT_EQ(backup.st_nlink, 1u);
  EXPECT_EQ(ReadFile(s / "lib.bak"), old_library);
  EXPECT_NE(ReadFile(s / editor.library), old_library);
  EXPECT_FALSE(Exists(s / "made")) << "a dangling link was followed";
  if (Exists(s / "folder")) {
    EXPECT_TRUE(ListDir(s / "folder").empty());
  }
  for (const std::string& name : ListDir(s.path()))
    EXPECT_EQ(name.find("tl2mp~"), std::string::npos) << "left behind: " << name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileBackup,
    ::testing::Combine(::testing::ValuesIn(Editors()), ::testing::ValuesIn(kPlanted)),
    [](const ::testing::TestParamInfo<std::tuple<Editor, Planted>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// A library whose own name ends in .bak would be its own backup: refused, not overwritten.
TEST(HostileBackupPath, ThatIsTheLibraryItselfIsRefused) {
  Scratch s;
  const std::string library = ReadFile(s / "lib.slb");
  WriteFile(s / "own.bak", library);
  ASSERT_EQ(symlink("real.bak", (s / "link.slb").c_str()), 0);  // backup path link.bak
  WriteFile(s / "real.bak", library);
  ASSERT_EQ(symlink("real.bak", (s / "link.bak").c_str()), 0);  // ... a link to the library
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{korvane_paths::kSldlibadd, "own.bak", "new.sld"},
        std::vector<std::string>{korvane_paths::kSlbtool, "delete", "own.bak", "A"}}) {
    const RunResult r = s.Run(args);
    EXPECT_EQ(r.exit_code, 2) << args[0];
    EXPECT_NE((r.out + r.err).find("\"own.bak\" is the library itself"), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(ReadFile(s / "own.bak"), library);
  }
  // A link at the backup path to the library is a link, and is replaced by the backup.
  const RunResult r = s.Run({korvane_paths::kSlbtool, "delete", "link.slb", "A"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(S_ISREG(LStat(s / "link.bak").st_mode));
  EXPECT_EQ(ReadFile(s / "link.bak"), library);
  EXPECT_NE(ReadFile(s / "real.bak"), library);
}

// ---- A dangling link at the temporary names --------------------------------------------------

TEST(HostileTemporaryName, ADanglingLinkIsPassedBy) {
  Scratch s;
  // The tool's names hold its process id and the time in seconds: the shell that plants the
  // links becomes the tool (exec keeps the id), and plants them for this second and the next.
  const std::string plant =
      "t=$(date +%s); for n in $t $((t + 1)); do for tag in add_to_slb backup; do "
      "ln -s planted/target \"tl2mp~f2.tmp%-$$-$n-${tag}00%\"; done; done; ";
  const RunResult r = s.Run({"/bin/sh", "-c", plant + "exec \"$0\" lib.slb new.sld",
                             korvane_paths::kSldlibadd});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(libbuilder::Members(ReadFile(s / "lib.slb")).size(), 3u);
  EXPECT_FALSE(Exists(s / "planted")) << "a planted link was followed";
  int links = 0;
  for (const std::string& name : ListDir(s.path()))
    if (name.find("tl2mp~") != std::string::npos) {
      EXPECT_TRUE(S_ISLNK(LStat(s / name).st_mode)) << name;
      ++links;
    }
  EXPECT_EQ(links, 4);
}

// ---- Links planted in the directory of extract --all --------------------------------------

// What lies at one name in out/ before extract --all runs: the member A's file (A.sld) or the
// list (members.list). Without --force the run refuses the name and leaves the link as it was;
// with it the link itself is replaced by the file. Nothing outside out/ is ever written.
struct PlantedInDir {
  const char* name;
  const char* target;  // of the symbolic link at the name, from out/
};
void PrintTo(const PlantedInDir& p, std::ostream* os) { *os << p.name; }

const PlantedInDir kPlantedInDir[] = {
    {"LinkToAFileOutside", "../victim"},
    {"DanglingLink", "../made.sld"},
    {"LinkToADirectory", "../folder"},
};

class HostileExtractDir
    : public ::testing::TestWithParam<std::tuple<PlantedInDir, const char*, bool>> {};

TEST_P(HostileExtractDir, ALinkAtANameIsRefusedOrReplacedNeverFollowed) {
  const PlantedInDir& planted = std::get<0>(GetParam());
  const std::string at = std::get<1>(GetParam());
  const bool force = std::get<2>(GetParam());
  Scratch s;
  mkdir((s / "out").c_str(), 0755);
  mkdir((s / "folder").c_str(), 0755);
  ASSERT_EQ(symlink(planted.target, (s / ("out/" + at)).c_str()), 0);
  std::vector<std::string> args = {korvane_paths::kSlbtool, "extract", "--all"};
  if (force) args.push_back("--force");
  args.insert(args.end(), {"lib.slb", "out"});
  const RunResult r = s.Run(args);

  EXPECT_EQ(ReadFile(s / "victim"), kVictim) << "written through the link";
  EXPECT_FALSE(Exists(s / "made.sld")) << "the dangling link was followed";
  EXPECT_TRUE(ListDir(s / "folder").empty()) << "written into the linked directory";
  const struct stat st = LStat(s / ("out/" + at));
  const std::string member = at == "A.sld" ? ReadExample("velisp-slide_dn.sld") : "";
  if (force) {
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link was not replaced by a file";
    if (!member.empty()) {
      EXPECT_EQ(ReadFile(s / ("out/" + at)), member);
    } else {
      EXPECT_NE(ReadFile(s / ("out/" + at)).find("\nA.sld\nB.sld\n"), std::string::npos);
    }
  } else {
    EXPECT_EQ(r.exit_code, 2) << r.err;
    // "slbtool: lib.slb: out/A.sld exists already; ...", "slbtool: out/members.list: exists ..."
    const std::string refused = "exists already; give --force to overwrite it";
    EXPECT_NE(r.err.find("out/" + at + (at == "A.sld" ? " " : ": ") + refused), std::string::npos)
        << r.err;
    ASSERT_TRUE(S_ISLNK(st.st_mode));
    char link[256] = {0};
    ASSERT_GT(readlink((s / ("out/" + at)).c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, planted.target);
  }
  // The other member's file is made all the same, and no temporary file is left.
  EXPECT_EQ(ReadFile(s / "out/B.sld"), ReadExample("velisp-slide_kss.sld"));
  for (const std::string& name : ListDir(s / "out"))
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "left behind: " << name;
  EXPECT_EQ(ListDir(s.path()),
            (std::vector<std::string>{"folder", "lib.dxl", "lib.slb", "new.dxs", "new.sld", "out",
                                      "victim"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileExtractDir,
    ::testing::Combine(::testing::ValuesIn(kPlantedInDir), ::testing::Values("A.sld", "members.list"),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<PlantedInDir, const char*, bool>>& info) {
      std::string at = std::get<1>(info.param);
      at = at == "A.sld" ? "Member" : "List";
      return std::string(std::get<0>(info.param).name) + "_" + at +
             (std::get<2>(info.param) ? "_Force" : "");
    });

// ---- A FIFO as library or member -------------------------------------------------------------

struct FifoCase {
  const char* name;
  std::vector<std::string> args;  // "fifo" is the FIFO
  const char* message;
};
void PrintTo(const FifoCase& c, std::ostream* os) { *os << c.name; }

std::vector<FifoCase> FifoCases() {
  const std::string slb = korvane_paths::kSlbtool;
  const char* const pipe = "is a named pipe (FIFO), not a regular file";
  return {
      {"SldlibaddLibrary", {korvane_paths::kSldlibadd, "fifo", "new.sld"}, pipe},
      {"SldlibaddMember", {korvane_paths::kSldlibadd, "lib.slb", "fifo"}, pipe},
      {"BlklibaddLibrary", {korvane_paths::kBlklibadd, "fifo", "new.dxs"}, pipe},
      {"BlklibaddDrawing", {korvane_paths::kBlklibadd, "lib.dxl", "fifo.dxs"}, "Can not compress"},
      {"List", {slb, "list", "fifo"}, pipe},
      {"Verify", {slb, "verify", "fifo"}, pipe},
      {"Extract", {slb, "extract", "fifo", "A", "out.sld"}, pipe},
      {"Render", {slb, "render", "fifo", "A", "out.svg"}, pipe},
      {"Sheet", {slb, "sheet", "fifo", "out.svg"}, pipe},
      {"DeleteFrom", {slb, "delete", "fifo", "A"}, pipe},
      {"ReplaceIn", {slb, "replace", "fifo", "A", "new.sld"}, pipe},
      {"ReplaceWith", {slb, "replace", "lib.slb", "A", "fifo"}, pipe},
      {"AddTo", {slb, "add", "fifo", "new.sld"}, pipe},
      {"AddFile", {slb, "add", "lib.slb", "fifo"}, pipe},
      {"CreateFrom", {slb, "create", "made.slb", "fifo"}, pipe},
      {"RenameIn", {slb, "rename", "fifo", "A", "C"}, pipe},
  };
}

class HostileFifo : public ::testing::TestWithParam<FifoCase> {};

TEST_P(HostileFifo, IsRefusedAtOnceAndNothingIsMade) {
  const FifoCase& c = GetParam();
  Scratch s;
  ASSERT_EQ(mkfifo((s / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((s / "fifo.dxs").c_str(), 0644), 0);
  const std::string library = ReadFile(s / "lib.slb");
  const std::vector<std::string> before = ListDir(s.path());
  s.options().timeout_seconds = 20;  // a read of the FIFO would wait for ever
  const RunResult r = s.Run(c.args);
  ASSERT_TRUE(r.exited) << "it hung on the FIFO";
  EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
  // No lock file, backup, temporary file or output; the library and the drawing as they were.
  EXPECT_EQ(ListDir(s.path()), before);
  EXPECT_EQ(ReadFile(s / "lib.slb"), library);
  ExpectTheDrawingAsItWas(s);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFifo, ::testing::ValuesIn(FifoCases()),
                         [](const ::testing::TestParamInfo<FifoCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- blklibadd that fails after compressing the drawing --------------------------------------

struct LateFailure {
  const char* name;
  std::function<void(Scratch&)> prepare;
  const char* message;
};
void PrintTo(const LateFailure& c, std::ostream* os) { *os << c.name; }

const LateFailure kLateFailures[] = {
    {"LibraryMissing", [](Scratch& s) { unlink((s / "lib.dxl").c_str()); },
     "Can not open slide library file!"},
    {"LibraryDamaged", [](Scratch& s) { WriteFile(s / "lib.dxl", "not a library"); }, "is damaged"},
    {"NameTaken",
     [](Scratch& s) { WriteFile(s / "lib.dxl", libbuilder::Library({{"NEW", "x"}})); },
     "already holds a member named NEW"},
    {"BackupFails", [](Scratch& s) { s.FakeProgram("cp", "exit 1\n"); }, "Can not back up"},
    {"MoveFails", [](Scratch& s) { s.FakeProgram("mv", "exit 1\n"); },
     "Can not move the new library into place"},
};

class HostileLateFailure : public ::testing::TestWithParam<LateFailure> {};

TEST_P(HostileLateFailure, PutsTheDrawingBackAndARetryWorks) {
  const LateFailure& c = GetParam();
  Scratch s;
  c.prepare(s);
  const bool library_there = Exists(s / "lib.dxl");
  const std::string library = library_there ? ReadFile(s / "lib.dxl") : "";
  const RunResult r = s.Run({korvane_paths::kBlklibadd, "lib.dxl", "new.dxs"});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  // The failure first, in its place among the old messages, then the drawing's return.
  const size_t failure = r.out.find(c.message);
  const size_t back = r.out.find("\nThe drawing \"new.dxs\" was put back as it was.");
  EXPECT_NE(failure, std::string::npos) << r.out;
  EXPECT_NE(back, std::string::npos) << r.out;
  EXPECT_LT(failure, back);
  EXPECT_LT(r.out.find("Compresssing file \"new.dxs\""), failure);
  ExpectTheDrawingAsItWas(s);
  if (library_there) {
    EXPECT_EQ(ReadFile(s / "lib.dxl"), library);
  }

  // Once the cause is gone, the same command works.
  s.options().env.erase("PATH");
  WriteFile(s / "lib.dxl", libbuilder::Library({}));
  const RunResult retry = s.Run({korvane_paths::kBlklibadd, "lib.dxl", "new.dxs"});
  EXPECT_EQ(retry.exit_code, 0) << retry.out;
  EXPECT_TRUE(Exists(s / "new.dxs.gz"));
}

INSTANTIATE_TEST_SUITE_P(Table, HostileLateFailure, ::testing::ValuesIn(kLateFailures),
                         [](const ::testing::TestParamInfo<LateFailure>& info) {
                           return std::string(info.param.name);
                         });

// The drawing's name taken while the run went on: the compressed file stays, and the run says so.
TEST(HostileLateFailure, ANewFileAtTheDrawingsNameIsLeftAlone) {
  Scratch s;
  s.FakeProgram("mv", "echo someone > new.dxs; exit 1\n");
  const RunResult r = s.Run({korvane_paths::kBlklibadd, "lib.dxl", "new.dxs"});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_NE(r.out.find("The drawing stays compressed in \"new.dxs.gz\""), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(s / "new.dxs"), "someone\n");
  EXPECT_TRUE(Exists(s / "new.dxs.gz"));
}

}  // namespace
