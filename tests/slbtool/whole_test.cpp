// slbtool on whole libraries: add, create from files or a list, rename and order, what they
// refuse (leaving the library byte for byte as it was), and the round trip of extract --all and
// create --from.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "korvane_paths.h"
#include "libbuilder.h"
#include "slidemaker.h"
#include "slbtool_driver.h"
#include "testutil.h"

using slbtest::Example;
using slbtest::Slb;
using testutil::ListDir;
using testutil::ReadFile;
using testutil::RunOptions;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// DXF text puts a group code and its value on alternating lines; this drawing holds a single LINE
// entity. The fixture lengthens it at either end to get other drawings, so a member that received
// the wrong file's data would show in a comparison.
const std::string kDrawing = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n1.0\n20\n2.0\n0\nENDSEC\n0\nEOF\n";

// Slide("dn") reads velisp-slide_dn.sld. Fixture files and expected members both come from here,
// so a slide can be compared byte for byte with what went in.
std::string Slide(const char* which) {
  return ReadFile(Example(std::string("velisp-slide_") + which + ".sld"));
}

// The drawing that a block member's gzip data holds, decompressed by gzip.
std::string DrawingOf(const std::string& member) {
  // The gzip data starts at offset 8 of the member, so the 8 bytes before it are dropped. For a
  // member shorter than 8 bytes substr throws std::out_of_range.
  testutil::RunOptions options;
  options.stdin_data = member.substr(8);
  // gzip reads the data from standard input and writes the text to standard output. The exit code
  // is checked with EXPECT because ASSERT macros can only be used in functions that return void.
  RunResult r = testutil::Run({"gzip", "-dc"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// The files every case can use, in a fresh folder:
//   a.sld b.sld sub/c.sld sub/a.sld old.sld  sound slides (sub/a.sld gives the name A again;
//                                            old.sld the name OLD of old.slb's member)
//   text.sld .sld long name                  not a slide, an empty name, a name of 36 letters
//   valve.dxs pump.dxs pre.dxs.gz           drawings, and one compressed by gzip
//   old.slb three.slb blocks.dxl empty.dxl     libraries (with their backups, so that a failure
//   slides.dxl                               after the backup leaves the same files; slides.dxl
//                                            holds a slide under a block library's name)
//   lists/slides.list lists/blocks.list     lists with comments, blanks and paths relative to
//   lists/bad.list                          their folder (bad.list names a missing file)
struct Fixture {
  TempDir dir;
  std::string pre_gz;  // pre.dxs.gz as gzip made it

  Fixture() {
    // The two subfolders come first because files are written into them below.
    mkdir((dir / "sub").c_str(), 0755);
    mkdir((dir / "lists").c_str(), 0755);
    WriteFile(dir / "a.sld", Slide("dn"));
    WriteFile(dir / "b.sld", Slide("kss"));
    WriteFile(dir / "sub/c.sld", Slide("kz"));
    WriteFile(dir / "sub/a.sld", Slide("kss"));
    WriteFile(dir / "old.sld", Slide("kz"));
    WriteFile(dir / "text.sld", "plain text, no slide");
    // The content is a sound slide, so only the empty name can be the reason for a refusal. The
    // same holds for the long-named file below, where only the length of the name is special.
    WriteFile(dir / ".sld", Slide("dn"));
    WriteFile(dir / "abcdefghijklmnopqrstuvwxyz0123456789.sld", Slide("dn"));
    WriteFile(dir / "valve.dxs", kDrawing);
    WriteFile(dir / "pump.dxs", kDrawing + "0\nEOF\n");
    // gzip replaces this file with pre.dxs.gz, so pre.dxs itself is gone when a test starts. Its
    // text differs from kDrawing, so the member PRE cannot be mistaken for VALVE.
    WriteFile(dir / "pre.dxs", "pre-compressed " + kDrawing);
    RunResult r = testutil::Run({"gzip", "-n", dir / "pre.dxs"});  // -n: the same bytes each time
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // This has to be read before blocks.dxl is made, since that library's one member wraps these
    // bytes.
    pre_gz = ReadFile(dir / "pre.dxs.gz");
    Library("old.slb", libbuilder::Library({{"OLD", Slide("kz")}}));
    Library("three.slb", libbuilder::Library({{"P", Slide("dn")}, {"Q", Slide("kss")}, {"R", Slide("kz")}}));
    Library("blocks.dxl", libbuilder::Library({{"OLDV", libbuilder::Block(pre_gz)}}));
    Library("empty.dxl", libbuilder::Library({}));
    Library("slides.dxl", libbuilder::Library({{"OLD", Slide("kz")}}));
    WriteFile(dir / "lists/slides.list", "# the slides, in this order\n\n  ../a.sld  \n\t# c next\n../sub/c.sld\r\n");
    WriteFile(dir / "lists/blocks.list", "../valve.dxs\n# a comment\n../pre.dxs.gz\n");
    WriteFile(dir / "lists/bad.list", "../a.sld\n../absent.sld\n");
  }

  // Writes the library and a backup with the same bytes: old.slb also gives old.bak. The backup's
  // name keeps only the part before the last dot, so two fixture libraries must not differ in
  // their extension alone, or they would share one backup.
  void Library(const std::string& name, const std::string& bytes) {
    WriteFile(dir / name, bytes);
    WriteFile(dir / (name.substr(0, name.rfind('.')) + ".bak"), bytes);
  }
};

// The files of the fixture's folder (not its subfolders), by name.
std::map<std::string, std::string> Files(const TempDir& dir) {
  // The map sorts by name, so two snapshots can be compared whatever order ListDir gives. Anything
  // that is not a regular file, such as sub and lists, is left out, and so is an entry that stat
  // cannot read.
  std::map<std::string, std::string> files;
  for (const std::string& name : ListDir(dir.path())) {
    struct stat st;
    if (stat((dir / name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) files[name] = ReadFile(dir / name);
  }
  return files;
}

// The names come out sorted, as the map holds them.
std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.first);
  return names;
}

// What a member of the result must be: these bytes, or (drawing) a block whose gzip data holds
// them.
struct Want {
  std::string name;
  std::string bytes;
  // Rows that give only a name and bytes leave this false, and the member is compared as stored.
  // With true the member is decompressed first, so the test does not depend on the exact bytes the
  // compression yields.
  bool drawing = false;
};

// Each row runs one command in a fresh fixture, then checks the full member list of the library in
// order, has slbtool verify the result, and looks for leftover temporary files.
TEST(SlbtoolWhole, CommandsMakeTheMembersInOrder) {
  struct Case {
    // The constructor lets a row leave out the last argument when the command reads nothing from
    // standard input.
    Case(const char* what, std::vector<std::string> args, std::string library,
         std::vector<Want> want, std::string stdin_data = "")
        : what(what), args(std::move(args)), library(std::move(library)), want(std::move(want)),
          stdin_data(std::move(stdin_data)) {}
    const char* what;
    std::vector<std::string> args;  // run in the fixture's folder
    std::string library;            // the file the command makes or changes
    // This is the whole expected directory, with the members that were there before, not just the
    // added ones.
    std::vector<Want> want;
    std::string stdin_data;
  };
  // This fixture serves only to get pre_gz before the table is built. Each row later runs in a
  // fixture of its own, and the expected block still matches there because gzip -n gives the same
  // bytes every time.
  Fixture probe;
  const std::string pre = libbuilder::Block(probe.pre_gz);
  // A member's name is the file's base name in upper case without its extensions: sub/c.sld gives
  // C, pre.dxs.gz gives PRE. In lists/slides.list the blanks around ../a.sld, the indented comment
  // and the carriage return after ../sub/c.sld all drop out, which leaves A and C. Existing
  // members are found without regard to case, so q finds Q, but a new name given to rename is kept
  // as typed, as in Quux.
  const std::vector<Case> cases = {
      {"add slides, in the order given", {"add", "old.slb", "b.sld", "sub/c.sld"}, "old.slb",
       {{"OLD", Slide("kz")}, {"B", Slide("kss")}, {"C", Slide("kz")}}},
      {"add drawings: compressed here, or stored as gzip made them",
       {"add", "blocks.dxl", "valve.dxs", "pre.dxs.gz"}, "blocks.dxl",
       {{"OLDV", pre}, {"VALVE", kDrawing, true}, {"PRE", pre}}},
      {"an empty library named .dxl takes drawings", {"add", "empty.dxl", "pump.dxs"},
       "empty.dxl", {{"PUMP", kDrawing + "0\nEOF\n", true}}},
      {"a library's slides decide its kind, whatever its name", {"add", "slides.dxl", "b.sld"},
       "slides.dxl", {{"OLD", Slide("kz")}, {"B", Slide("kss")}}},
      {"add a list: comments, blanks, paths from its folder",
       {"add", "old.slb", "--from", "lists/slides.list"}, "old.slb",
       {{"OLD", Slide("kz")}, {"A", Slide("dn")}, {"C", Slide("kz")}}},
      {"add a list on standard input: paths from the working directory",
       {"add", "--from=-", "old.slb"}, "old.slb",
       {{"OLD", Slide("kz")}, {"A", Slide("dn")}, {"C", Slide("kz")}}, "a.sld\n# c\nsub/c.sld\n"},
      {"names are cut to 31 characters",
       {"add", "old.slb", "abcdefghijklmnopqrstuvwxyz0123456789.sld"}, "old.slb",
       {{"OLD", Slide("kz")}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", Slide("dn")}}},
      {"create with files", {"create", "new.slb", "b.sld", "a.sld"}, "new.slb",
       {{"B", Slide("kss")}, {"A", Slide("dn")}}},
      {"create a block library from a list", {"create", "new.dxl", "--from", "lists/blocks.list"},
       "new.dxl", {{"VALVE", kDrawing, true}, {"PRE", pre}}},
      {"create from standard input", {"create", "new.slb", "--from", "-"}, "new.slb",
       {{"A", Slide("dn")}, {"C", Slide("kz")}}, "a.sld\nsub/c.sld\n"},
      {"create from an empty list", {"create", "new.slb", "--from", "-"}, "new.slb", {}, "# nothing\n"},
      {"rename", {"rename", "three.slb", "q", "Quux"}, "three.slb",
       {{"P", Slide("dn")}, {"Quux", Slide("kss")}, {"R", Slide("kz")}}},
      {"rename to another case of the same name", {"rename", "three.slb", "P", "p"}, "three.slb",
       {{"p", Slide("dn")}, {"Q", Slide("kss")}, {"R", Slide("kz")}}},
      {"order: the named first, the rest as they were", {"order", "three.slb", "R", "p"},
       "three.slb", {{"R", Slide("kz")}, {"P", Slide("dn")}, {"Q", Slide("kss")}}},
      {"order one name", {"order", "three.slb", "Q"}, "three.slb",
       {{"Q", Slide("kss")}, {"P", Slide("dn")}, {"R", Slide("kz")}}},
  };
  for (const Case& c : cases) {
    // A new folder for each row keeps one command's changes from reaching the next.
    Fixture f;
    RunOptions options = f.dir.options();
    // Rows without input keep the setting that dir.options() gave.
    if (!c.stdin_data.empty()) options.stdin_data = c.stdin_data;
    RunResult r = Slb(c.args, options);
    ASSERT_EQ(r.exit_code, 0) << c.what << "\n" << r.out << r.err;
    const std::vector<libbuilder::Member> members = libbuilder::Members(ReadFile(f.dir / c.library));
    // This must be fatal: the loop below indexes c.want by the position in members, and would run
    // past its end if the library held more members than expected.
    ASSERT_EQ(members.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < members.size(); ++i) {
      EXPECT_EQ(members[i].name, c.want[i].name) << c.what;
      if (c.want[i].drawing) EXPECT_EQ(DrawingOf(members[i].bytes), c.want[i].bytes) << c.what;
      else EXPECT_EQ(members[i].bytes, c.want[i].bytes) << c.what << ": " << members[i].name;
    }
    // This run gets no folder options, so the library is named by its path in the fixture's
    // folder.
    EXPECT_EQ(Slb({"verify", f.dir / c.library}).exit_code, 0) << c.what;
    for (const std::string& name : ListDir(f.dir.path()))
      EXPECT_EQ(name.find("tmp"), std::string::npos) << c.what << ": " << name;
  }
}

TEST(SlbtoolWhole, FailuresLeaveEveryLibraryAsItWas) {
  struct Case {
    Case(const char* what, std::vector<std::string> args, int status,
         std::vector<std::string> errs, std::vector<std::string> inject = {})
        : what(what), args(std::move(args)), status(status), errs(std::move(errs)),
          inject(std::move(inject)) {}
    const char* what;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> errs;    // each must be on standard error
    std::vector<std::string> inject;  // strace's options that make a call of slbtool fail
  };
  // slbtool copies the backup and renames the new library itself: the copy is its
  // copy_file_range, the backup's rename its first rename and the library's its second.
  const std::vector<std::string> move_fails = {"-e", "trace=rename", "-e",
                                               "inject=rename:error=EIO:when=2"};
  const std::vector<Case> cases = {
      {"a name the library holds", {"add", "old.slb", "b.sld", "old.sld"}, 2,
       {"old.slb: a name clashes: OLD is in the library already (old.sld); it was not changed"}},
      {"a name given twice, and one held: both named",
       {"add", "old.slb", "a.sld", "old.sld", "sub/a.sld"}, 2,
       {"names clash: A is given by a.sld and sub/a.sld; OLD is in the library already (old.sld)"}},
      {"a name that differs in case only", {"rename", "three.slb", "P", "q"}, 2,
       {"three.slb: holds a member named Q already"}},
      {"not a sound slide", {"add", "old.slb", "a.sld", "text.sld"}, 2,
       {"slbtool: text.sld: is not a sound slide",
        "old.slb: 1 of the 2 files cannot be added to a slide library; it was not changed"}},
      {"a missing file", {"add", "old.slb", "absent.sld", "b.sld"}, 2,
       {"slbtool: absent.sld: cannot be opened: No such file or directory"}},
      {"a drawing into a slide library", {"add", "old.slb", "valve.dxs"}, 2,
       {"valve.dxs: is not a sound slide", "(a drawing goes into a block library, whose name ends in .dxl)"}},
      {"a slide into a block library", {"add", "blocks.dxl", "a.sld"}, 2,
       {"a.sld: is neither a drawing (.dxs) nor a compressed drawing (.dxs.gz)"}},
      {"an empty member name", {"add", "old.slb", ".sld"}, 2, {".sld: gives an empty member name"}},
      {"a missing list", {"add", "old.slb", "--from", "lists/none.list"}, 2,
       {"lists/none.list: cannot be opened"}},
      {"a list that names a missing file", {"add", "old.slb", "--from", "lists/bad.list"}, 2,
       {"lists/../absent.sld: cannot be opened"}},
      {"a directory as the list", {"add", "old.slb", "--from", "lists"}, 2, {"lists: is a directory"}},
      {"files and a list", {"add", "old.slb", "a.sld", "--from", "lists/slides.list"}, 1,
       {"give the files or --from LIST, not both"}},
      {"no file", {"add", "old.slb"}, 1, {"add takes FILE... or --from LIST"}},
      {"create over an existing file", {"create", "old.slb", "a.sld"}, 2, {"old.slb: exists already"}},
      {"create with a file that is no slide", {"create", "new.slb", "a.sld", "text.sld"}, 2,
       {"new.slb: 1 of the 2 files cannot be added to a slide library; nothing was written"}},
      {"create with a name given twice", {"create", "new.dxl", "valve.dxs", "valve.dxs"}, 2,
       {"VALVE is given by valve.dxs and valve.dxs"}},
      {"rename a missing member", {"rename", "three.slb", "NOPE", "X"}, 2, {"holds no member named NOPE"}},
      {"rename to 32 characters", {"rename", "three.slb", "P", std::string(32, 'N')}, 2,
       {"is 32 characters long; a member name holds at most 31"}},
      {"rename to nothing", {"rename", "three.slb", "P", ""}, 2, {"the new name \"\" is empty"}},
      {"rename to a control character", {"rename", "three.slb", "P", "A\tB"}, 2, {"holds a control character"}},
      {"rename to a C1 control of UTF-8", {"rename", "three.slb", "P", "A\xc2\x9b" "2J"}, 2,
       {"holds a control character"}},
      {"order a missing member", {"order", "three.slb", "R", "NOPE"}, 2, {"holds no member named NOPE"}},
      {"order a name twice", {"order", "three.slb", "P", "q", "p"}, 2, {"P is named twice"}},
      {"the move fails", {"add", "old.slb", "a.sld"}, 2, {"moved into place"}, move_fails},
      {"the backup fails", {"order", "three.slb", "R"}, 2, {"cannot be backed up"},
       {"-e", "trace=copy_file_range", "-e", "inject=copy_file_range:error=EIO"}},
      {"the move fails on rename", {"rename", "blocks.dxl", "OLDV", "NEWV"}, 2,
       {"moved into place (the rename failed: Input/output error)"}, move_fails},
  };
  for (const Case& c : cases) {
    Fixture f;
    const std::map<std::string, std::string> before = Files(f.dir);
    RunOptions options = f.dir.options();
    const std::vector<std::string> argv =
        testutil::Traced(c.inject, testutil::SlbtoolArgv(c.args), &options);
    RunResult r = testutil::Run(argv, options);
    EXPECT_EQ(r.exit_code, c.status) << c.what << "\n" << r.err;
    for (const std::string& err : c.errs)
      EXPECT_NE(r.err.find(err), std::string::npos) << c.what << ": " << err << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.what << ": a failure is reported on standard error alone";
    // Every file as it was, and none more: no temporary file, no new library.
    const std::map<std::string, std::string> after = Files(f.dir);
    EXPECT_EQ(Names(after), Names(before)) << c.what;
    for (const auto& [name, bytes] : before)
      EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << c.what << ": " << name << " changed";
  }
}

// A list that cannot make a library whatever its files hold is refused before they are read:
// under a memory limit far below what reading them would take, with the message of the clash
// or of the bound. (Before, every file was read first and held: 3 GiB for the first case.)
TEST(SlbtoolWhole, ListsRefusedBeforeTheFilesAreRead) {
  if (korvane_paths::kSanitizedBuild)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit that would bite";
  Fixture f;
  const size_t kLimit = 48u << 20;
  // In a folder of their own, which Files() does not read.
  mkdir((f.dir / "huge").c_str(), 0755);
  WriteFile(f.dir / "huge/big.sld", slidemaker::LargeSlide(1u << 20));
  std::string same;
  for (int i = 0; i < 3000; ++i) same += "../huge/big.sld\n";
  WriteFile(f.dir / "lists/same.list", same);
  // Three files of 1 GiB each (sparse: no disk is used), named apart.
  std::string large;
  for (const char* name : {"g1.sld", "g2.sld", "g3.sld"}) {
    const std::string path = f.dir / (std::string("huge/") + name);
    WriteFile(path, "");
    ASSERT_EQ(truncate(path.c_str(), 1L << 30), 0);
    large += std::string("../huge/") + name + "\n";
  }
  WriteFile(f.dir / "lists/large.list", large);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"add", "old.slb", "--from", "lists/same.list"},
       "old.slb: a name clashes: BIG is given by lists/../huge/big.sld, lists/../huge/big.sld, "},
      {{"create", "new.slb", "--from", "lists/same.list"}, "new.slb: a name clashes: BIG is given by"},
      {{"add", "old.slb", "--from", "lists/large.list"},
       "old.slb: would grow beyond 2147483647 bytes, the most its offsets can address; it was not "
       "changed"},
      {{"create", "new.slb", "--from", "lists/large.list"},
       "new.slb: would be larger than 2147483647 bytes, the most its offsets can address; nothing "
       "was written"},
  };
  for (const Case& c : cases) {
    const std::map<std::string, std::string> before = Files(f.dir);
    std::vector<std::string> argv = {"prlimit", "--as=" + std::to_string(kLimit), "--"};
    for (const std::string& a : testutil::SlbtoolArgv(c.args)) argv.push_back(a);
    RunOptions options = f.dir.options();
    options.timeout_seconds = 60;
    const RunResult r = testutil::Run(argv, options);
    EXPECT_EQ(r.exit_code, 2) << c.args[0] << " " << c.args[3] << "\n" << r.err.substr(0, 400);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err.substr(0, 400);
    EXPECT_EQ(r.err.find("memory"), std::string::npos) << r.err.substr(0, 400);
    EXPECT_EQ(Names(Files(f.dir)), Names(before)) << "a library or temporary file was made";
    EXPECT_EQ(Files(f.dir).at("old.slb"), before.at("old.slb"));
  }
}

// The append tool adds one slide per run, while slbtool adds all three in one command; both must
// end with identical bytes, header and offsets included.
TEST(SlbtoolWhole, AddMakesWhatSldlibaddMakes) {
  Fixture f;
  // A library of another writer's (its name bytes, offsets and header as it wrote them), and
  // one of our own.
  for (const std::string& start : {ReadFile(Example("velisp-mylib.slb")), libbuilder::Library({})}) {
    // Both copies start from the same bytes, so any difference at the end comes from the tools.
    WriteFile(f.dir / "tool.slb", start);
    WriteFile(f.dir / "one.slb", start);
    // The order must be the same as in the add command below, because members are stored in the
    // order they are added.
    for (const char* file : {"b.sld", "sub/c.sld", "a.sld"}) {
      RunResult r = testutil::Run({korvane_paths::kSldlibadd, f.dir / "tool.slb", f.dir / file});
      ASSERT_EQ(r.exit_code, 0) << r.out;
    }
    RunResult r = Slb({"add", "one.slb", "b.sld", "sub/c.sld", "a.sld"}, f.dir.options());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(f.dir / "one.slb"), ReadFile(f.dir / "tool.slb"));
  }
  // tool.slb still holds the result of the loop's last pass, which started from the empty library.
  // That start has to stay last in the list above, or create would be compared with a library that
  // has other members in front.
  RunResult r = Slb({"create", "new.slb", "b.sld", "sub/c.sld", "a.sld"}, f.dir.options());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(f.dir / "new.slb"), ReadFile(f.dir / "tool.slb"));
}

// The commands run one after another on the same old.slb, so each expected message depends on the
// state the earlier ones left.
TEST(SlbtoolWhole, MessagesSayWhatWasDone) {
  Fixture f;
  // The library starts with OLD alone, so two added slides make the 3 in the message.
  RunResult r = Slb({"add", "old.slb", "b.sld", "sub/c.sld"}, f.dir.options());
  EXPECT_EQ(r.out, "b.sld -> B\nsub/c.sld -> C\nAdded 2 members to old.slb, which now holds 3; "
                   "the old library is in old.bak.\n");
  // The directory is now OLD, B, C and becomes C, B, OLD. The message gives the names as stored,
  // not the lower case typed here.
  r = Slb({"order", "old.slb", "c", "b"}, f.dir.options());
  EXPECT_EQ(r.out, "Put C, B first in old.slb; the old library is in old.bak.\n");
  // C is first since the step before, so there is nothing to do, and the message mentions no
  // backup.
  r = Slb({"order", "old.slb", "c"}, f.dir.options());
  EXPECT_EQ(r.out, "old.slb has C first already; the library was not changed.\n");
  r = Slb({"rename", "old.slb", "OLD", "Old"}, f.dir.options());
  EXPECT_EQ(r.out, "Renamed OLD to Old in old.slb; the old library is in old.bak.\n");
  // OLD still finds the member, now stored as Old, because the search ignores case. The new name
  // equals the stored one exactly, so nothing is written; a change of case alone, as in the step
  // before, does count as a rename.
  r = Slb({"rename", "old.slb", "OLD", "Old"}, f.dir.options());
  EXPECT_EQ(r.out, "Old is named so in old.slb already; the library was not changed.\n");
  // A file name's control bytes reach the terminal escaped, in the name made of it too.
  WriteFile(f.dir / "esc\x1b[2J.sld", Slide("dn"));
  // The raw escape byte goes in as part of the file name and must come out as the four characters
  // \x1b. Upper-casing turns esc into ESC but leaves the x of the escaped form small.
  r = Slb({"add", "old.slb", "esc\x1b[2J.sld"}, f.dir.options());
  // Only the first line is compared, as the summary follows it. Without a newline in the output,
  // find gives npos, npos + 1 is 0, and the empty string fails the comparison.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "esc\\x1b[2J.sld -> ESC\\x1b[2J\n");
  r = Slb({"create", "new.dxl", "valve.dxs"}, f.dir.options());
  // The size is read from the file just made, since the length of the compressed data is not fixed
  // here.
  EXPECT_EQ(r.out, "valve.dxs -> VALVE\nCreated the block library new.dxl with 1 member (" +
                       std::to_string(ReadFile(f.dir / "new.dxl").size()) + " bytes).\n");
}

// --- extract --all, then create --from its list ------------------------------------------------

// Extracts LIB into a folder and makes NEW from the list there; gives the new library's bytes.
std::string RoundTrip(const TempDir& dir, const std::string& lib, const std::string& new_name,
                      bool raw) {
  // The folder is named after the new library, for example again.slb.d, so several round trips can
  // share one temporary folder. NEW must be unused there: create refuses an existing file, and
  // extract without --force refuses to overwrite.
  std::vector<std::string> args = {"extract", "--all", lib, dir / (new_name + ".d")};
  // The flag goes in right after the command, which gives extract --raw --all LIB FOLDER.
  if (raw) args.insert(args.begin() + 1, "--raw");
  RunResult r = Slb(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The list lies in the extraction folder and names its files relative to it, so create needs no
  // working directory.
  r = Slb({"create", dir / new_name, "--from", dir / (new_name + ".d/members.list")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return ReadFile(dir / new_name);
}

// The libraries are filled by the append tools and not by slbtool, so the round trip is checked
// against data that slbtool did not lay out alone.
TEST(SlbtoolListRoundTrip, MadeLibrariesComeBackByteForByte) {
  Fixture f;
  // A slide library of the append tools, and a block library of blklibadd's (gzip's data).
  ASSERT_EQ(Slb({"create", "made.slb"}, f.dir.options()).exit_code, 0);
  ASSERT_EQ(Slb({"create", "made.dxl"}, f.dir.options()).exit_code, 0);
  // The members go in as B, A, C, which is not alphabetical, so a list that sorted them would be
  // noticed below.
  for (const char* file : {"b.sld", "a.sld", "sub/c.sld"})
    ASSERT_EQ(testutil::Run({korvane_paths::kSldlibadd, f.dir / "made.slb", f.dir / file}).exit_code, 0);
  for (const char* file : {"valve.dxs", "pump.dxs"})
    ASSERT_EQ(testutil::Run({korvane_paths::kBlklibadd, f.dir / "made.dxl", f.dir / file}).exit_code, 0);
  const std::string slides = ReadFile(f.dir / "made.slb");
  const std::string blocks = ReadFile(f.dir / "made.dxl");
  EXPECT_EQ(RoundTrip(f.dir, f.dir / "made.slb", "again.slb", false), slides);
  EXPECT_EQ(ReadFile(f.dir / "again.slb.d/members.list"),
            "# The members of made.slb in directory order, as slbtool extract --all wrote them.\n"
            "# slbtool create NEW --from this-list makes the library again.\n"
            "B.sld\nA.sld\nC.sld\n");
  // A block's gzip data comes back as stored when it was extracted --raw.
  EXPECT_EQ(RoundTrip(f.dir, f.dir / "made.dxl", "again.dxl", true), blocks);
  // Extracted as drawings, the blocks come back with the same drawings, compressed anew.
  const std::vector<libbuilder::Member> old = libbuilder::Members(blocks);
  // A third name gives this extraction a folder of its own, apart from the raw one of again.dxl.
  const std::vector<libbuilder::Member> anew =
      libbuilder::Members(RoundTrip(f.dir, f.dir / "made.dxl", "drawings.dxl", false));
  // The sizes must agree before the loop uses one index for both vectors.
  ASSERT_EQ(anew.size(), old.size());
  for (size_t i = 0; i < old.size(); ++i) {
    EXPECT_EQ(anew[i].name, old[i].name);
    EXPECT_EQ(DrawingOf(anew[i].bytes), DrawingOf(old[i].bytes));
  }
}

// The example library is always tested. The second library is optional: RealDataFile gives an
// empty string when it is not there, and the loop then runs once.
TEST(SlbtoolListRoundTrip, RealLibrariesComeBackByteForByte) {
  std::vector<std::string> libraries = {Example("velisp-mylib.slb")};
  const std::string real = testutil::RealDataFile(testutil::kUnlicensedLibrary);
  if (!real.empty()) libraries.push_back(real);
  TempDir dir;
  for (size_t i = 0; i < libraries.size(); ++i) {
    const std::string& lib = libraries[i];
    const std::string bytes = ReadFile(lib);
    // The index keeps the results apart in the shared folder: again0.slb, then again1.slb.
    const std::string again = RoundTrip(dir, lib, "again" + std::to_string(i) + ".slb", false);
    // A wrong member count is reported as two small numbers, which is easier to read than the
    // difference of the bytes below.
    EXPECT_EQ(libbuilder::Members(again).size(), libbuilder::Members(bytes).size()) << lib;
    EXPECT_EQ(again, bytes) << lib;
  }
  // The skip comes after the loop so that the example has been checked by then. A failure found
  // there still makes the test fail, since GoogleTest ranks a failure above a skip.
  if (real.empty()) GTEST_SKIP() << testutil::kUnlicensedLibrary << " is not in " << testutil::RealDataDir();
}

TEST(SlbtoolListRoundTrip, WhatTheListCannotBringBackIsSaid) {
  TempDir dir;
  // Another writer's names: lower case, and a name that starts with '#', which the list guards.
  const std::string slide = Slide("dn");
  // Only OK comes through unchanged and unguarded: create upper-cases lower, #HASH would read as a
  // comment in a list, and the last member has content of no known kind.
  WriteFile(dir / "lib.slb", libbuilder::Library({{"lower", slide}, {"#HASH", slide}, {"OK", slide},
                                                  {"UNKNOWN", "neither slide nor block"}}));
  // With --raw the unknown member is only noted and the run succeeds; the runs without --raw below
  // end with 2.
  RunResult r = Slb({"extract", "--all", "--raw", dir / "lib.slb", dir / "out"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("note: member lower comes back as LOWER"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("note: member UNKNOWN is neither a slide nor a block"), std::string::npos);
  const std::string list = ReadFile(dir / "out/members.list");
  // The ./ before #HASH.sld keeps that line from starting with #, which would turn it into a
  // comment and lose the member.
  EXPECT_NE(list.find("\n# lower comes back as LOWER\nlower.sld\n./#HASH.sld\nOK.sld\n# UNKNOWN is "),
            std::string::npos) << list;
  r = Slb({"create", dir / "again.slb", "--from", dir / "out/members.list"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<libbuilder::Member> again = libbuilder::Members(ReadFile(dir / "again.slb"));
  // LOWER, #HASH and OK are left; UNKNOWN stands in the list only as a comment, so create never
  // sees it. The check is fatal because the next line indexes the vector.
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[1].name, "#HASH");
  // A member that was not extracted is a comment, and the run fails.
  r = Slb({"extract", "--all", dir / "lib.slb", dir / "out"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("lower.sld exists already"), std::string::npos) << r.err;
  // --force gets past the files left by the first run, so the remaining cause of the status 2 is
  // UNKNOWN, which cannot be extracted without --raw.
  r = Slb({"extract", "--all", "--force", dir / "lib.slb", dir / "out"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(ReadFile(dir / "out/members.list").find("# UNKNOWN was not extracted: member UNKNOWN is neither"),
            std::string::npos);
}

}  // namespace
