// slbtool as its users run it: each command on real and made libraries, round trips with the
// append tools, damaged libraries, and failures that must leave a library as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane_paths.h"
#include "libbuilder.h"
#include "slbtool_driver.h"
#include "slidemaker.h"
#include "testutil.h"

using testutil::Exists;
using testutil::ListDir;
using testutil::ReadFile;
using testutil::RunOptions;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

using slbtest::Example;
using slbtest::kSlides;
using slbtest::Slb;

// A library made the way users make one: slbtool create, then the append tools.
struct MadeLibrary {
  std::string path;
  std::string drawing;      // bytes of the drawing that blklibadd stored as VALVE
  std::string gzip_file;    // the .dxs.gz that blklibadd left beside it
};

// Appends the three slides in kSlides order and then the drawing, so the directory reads SLIDE_DN,
// SLIDE_KSS, SLIDE_KZ, VALVE and the block is the last data in the file. Tests rely on both:
// DamagedLibraries takes VALVE as entry 3 and counts back from the end of the file to find it. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value; after a
// failed step the caller still gets a MadeLibrary.
MadeLibrary MakeLibrary(const TempDir& dir) {
  MadeLibrary lib;
  lib.path = dir / "made.slb";
  RunResult r = Slb({"create", lib.path});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const char* slide : kSlides) {
    // Drops the seven characters of "velisp-". The append tool names the member after the file, in
    // capitals, so slide_dn.sld becomes SLIDE_DN.
    const std::string copy = dir / std::string(slide).substr(7);  // slide_dn.sld ...
    WriteFile(copy, ReadFile(Example(slide)));
    r = testutil::Run({korvane_paths::kSldlibadd, lib.path, copy});
    EXPECT_EQ(r.exit_code, 0) << r.out;
  }
  // A short DXF text. Its length is what list must report as the uncompressed size, and its bytes
  // are what extract must give back.
  lib.drawing = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n1.0\n20\n2.0\n0\nENDSEC\n0\nEOF\n";
  WriteFile(dir / "valve.dxs", lib.drawing);
  r = testutil::Run({korvane_paths::kBlklibadd, lib.path, dir / "valve.dxs"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // The library stores these same gzip bytes behind a prefix of 8 bytes, so the size of this
  // string tells where the block starts in the file.
  lib.gzip_file = ReadFile(dir / "valve.dxs.gz");
  return lib;
}

// Lines of the text listing after the heading, without the summary line.
std::vector<std::string> ListedNames(const std::string& library) {
  RunResult r = Slb({"list", library});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> names;
  // Skips the heading. If the output has no line break at all, npos + 1 wraps to 0, the loop below
  // finds no line and the result is empty.
  size_t start = r.out.find('\n') + 1;
  // Takes complete lines only: text after the last line break is not looked at.
  for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = r.out.substr(start, end - start);
    // The summary, such as "2 members, 338 bytes", has single blanks throughout, while a member's
    // row is padded into columns. The test for a double blank matters for a block's row, which
    // also contains " bytes" and whose name could contain "member".
    if (line.find("member") != std::string::npos && line.find(" bytes") != std::string::npos &&
        line.find("  ") == std::string::npos)
      break;  // the summary
    // Cuts at the first blank, so a member name with a blank in it would come back shortened.
    names.push_back(line.substr(0, line.find(' ')));
  }
  return names;
}

// Status 1 stands for a command line that cannot be understood, status 2 for a proper command that
// failed on its files. The last row of the table is the one case of the second kind.
TEST(SlbtoolUsage, ExitStatusesAndHelp) {
  // The err field is a piece of text to be found somewhere in standard error, not the whole
  // message.
  struct Case { std::vector<std::string> args; int status; const char* err; };
  const Case cases[] = {
      {{}, 1, "usage: slbtool COMMAND"},
      {{"frobnicate"}, 1, "unknown command \"frobnicate\""},
      {{"help", "frobnicate"}, 1, "unknown command \"frobnicate\""},
      {{"list"}, 1, "too few arguments for list"},
      {{"verify", "a", "b"}, 1, "too many arguments for verify"},
      {{"list", "--bogus", "x.slb"}, 1, "unknown option --bogus for list"},
      {{"list", "-q", "x.slb"}, 1, "unknown option -q for list"},
      {{"list", "--json=yes", "x.slb"}, 1, "--json takes no value"},
      {{"sheet", "--columns", "0", "a", "b"}, 1, "--columns takes a number"},
      {{"sheet", "--columns=0", "a", "b"}, 1, "--columns takes a number"},
      {{"sheet", "a", "b", "--columns"}, 1, "--columns needs a value"},
      {{"extract", "--all", "a.slb"}, 1, "too few arguments"},
      {{"list", "/nonexistent/x.slb"}, 2, "slbtool: /nonexistent/x.slb: cannot be opened"},
  };
  for (const Case& c : cases) {
    RunResult r = Slb(c.args);
    EXPECT_EQ(r.exit_code, c.status) << testing::PrintToString(c.args);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // This list is kept by hand: a new command gets no check of its help here until its name is
  // added.
  for (const char* command : {"create", "list", "extract", "delete", "replace", "verify",
                              "render", "sheet"}) {
    for (const char* help : {"--help", "-h"}) {
      RunResult r = Slb({command, help});
      EXPECT_EQ(r.exit_code, 0) << command;
      // rfind with position 0 can match at the start alone, so this asks that the output begin
      // with the usage line.
      EXPECT_EQ(r.out.rfind(std::string("usage: slbtool ") + command, 0), 0u) << r.out;
      EXPECT_NE(r.out.find("-V, --version"), std::string::npos) << r.out;
    }
    EXPECT_EQ(Slb({"help", command}).out, Slb({command, "--help"}).out) << command;
  }
  // Every option a command takes is explained in its help, on its own line.
  const std::string sheet = Slb({"sheet", "--help"}).out;
  // The blank at the end of each string keeps an option from matching a longer one that starts the
  // same way.
  for (const char* option : {"--columns N ", "--format png|svg ", "--width N ", "--height N "}) {
    // An option's line is a line break, six blanks and the option, so the match starts at the line
    // break, not at the option.
    const size_t at = sheet.find(std::string("\n      ") + option);
    EXPECT_NE(at, std::string::npos) << option << "\n" << sheet;
    // at + 7 + strlen(option) is the first character after the option: one line break and six
    // blanks make the 7. If the next character that is not a blank were the line's own end, the
    // option would stand there without an explanation. The search for that end starts at at + 1
    // because at is itself a line break.
    EXPECT_NE(sheet.find_first_not_of(' ', at + 7 + strlen(option)), sheet.find('\n', at + 1));
  }
  EXPECT_NE(Slb({"extract", "--help"}).out.find("--force    overwrite"), std::string::npos);
}

TEST(SlbtoolUsage, VersionAndOptionForms) {
  // The version number comes from the build, so a new release needs no edit here.
  const std::string version =
      std::string("slbtool (Korvane add-on tools) ") + korvane_paths::kProjectVersion + "\n";
  // The first element spells out its type so that the type of the list can be deduced; the bare
  // braces after it convert to that type. "list --version" lacks the library argument, which by
  // itself would give status 1, so the version option has to win over the argument count.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"-V"},
                                               {"list", "--version"}, {"verify", "-V", "x"}}) {
    RunResult r = Slb(args);
    EXPECT_EQ(r.exit_code, 0) << args[0];
    // Compares the first line alone; further lines may follow it.
    EXPECT_EQ(r.out.substr(0, version.size()), version) << r.out;
  }
  // An option after the arguments, --option=value, and -- before an argument that looks like
  // an option all mean the same.
  TempDir dir;
  WriteFile(dir / "lib.slb", ReadFile(Example("velisp-mylib.slb")));
  const std::string svg_a = dir / "a.svg", svg_b = dir / "b.svg";
  // The same option is given once before the arguments as two words and once after them as
  // --columns=1. Equal pictures show that both spellings reached the command with the same value.
  ASSERT_EQ(Slb({"sheet", "--columns", "1", dir / "lib.slb", svg_a}).exit_code, 0);
  ASSERT_EQ(Slb({"sheet", dir / "lib.slb", svg_b, "--columns=1"}).exit_code, 0);
  EXPECT_EQ(ReadFile(svg_a), ReadFile(svg_b));
  // A library whose file name looks like an option. It has to be passed as the bare name, since a
  // path with the directory in front would not start with dashes; hence the working directory set
  // below.
  WriteFile(dir / "--json", ReadFile(Example("velisp-mylib.slb")));
  RunOptions in_dir;
  in_dir.cwd = dir.path();
  RunResult r = Slb({"list", "--", "--json"}, in_dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The text heading shows that --json after -- was taken as the file and not as the option.
  EXPECT_EQ(r.out.rfind("NAME ", 0), 0u) << r.out;
  // The first --json is the option and the second, behind --, the file, so the answer is JSON and
  // names the library "--json".
  r = Slb({"list", "--json", "--", "--json"}, in_dir);
  EXPECT_EQ(r.out.rfind("{\"library\": \"--json\"", 0), 0u) << r.out;
}

// Runs the three commands that write an output file with "-" in its place, and checks that the
// data and the report end up on different streams.
TEST(SlbtoolUsage, DashIsStandardOutput) {
  TempDir dir;
  const std::string lib = Example("velisp-mylib.slb");
  RunResult r = Slb({"extract", lib, "SLIDE2", "-"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The expected bytes are cut out of the library by libbuilder, not by slbtool, so a reading
  // fault in the tool cannot hide itself. Index 1 is SLIDE2, the second member.
  const std::string slide2 = libbuilder::Members(ReadFile(lib))[1].bytes;
  EXPECT_EQ(r.out, slide2);  // the data alone; what was written is said on standard error
  EXPECT_EQ(r.err, "SLIDE2 -> -\n");
  r = Slb({"render", lib, "SLIDE1", "-"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("<?xml", 0), 0u);
  // "</svg>\n" is seven characters long. That the output ends with it shows that no report was
  // added behind the picture.
  EXPECT_EQ(r.out.substr(r.out.size() - 7), "</svg>\n");
  EXPECT_EQ(r.err, "SLIDE1: 6 shapes -> -\n");
  r = Slb({"sheet", lib, "-"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(">SLIDE2</text>"), std::string::npos);
  EXPECT_EQ(r.err, "2 slides -> -\n");
}

TEST(SlbtoolCreate, MakesAnEmptyLibraryAndNeverOverwrites) {
  TempDir dir;
  const std::string lib = dir / "new.slb";
  RunResult r = Slb({"create", lib});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(lib), libbuilder::Library({}));
  // An empty library is 68 bytes, and each member adds a directory entry of 36. So the first slide
  // of a library with two members lies at 68 + 2 * 36 = 140, the offset that RealLibrary expects
  // for SLIDE1.
  EXPECT_EQ(ReadFile(lib).size(), 68u);
  EXPECT_EQ(Slb({"verify", lib}).exit_code, 0);

  // The existing file is deliberately not a library: create has to refuse because of the name
  // being taken, whatever the file holds.
  WriteFile(dir / "precious.slb", "not a library, but someone's file");
  r = Slb({"create", dir / "precious.slb"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("precious.slb: exists already"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "precious.slb"), "not a library, but someone's file");

  r = Slb({"create", dir / "no-such-dir/x.slb"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("cannot be created"), std::string::npos) << r.err;
}

TEST(SlbtoolList, RealLibrary) {
  RunResult r = Slb({"list", Example("velisp-mylib.slb")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The numbers are offset and size and they join up: 140 + 69 = 209 is where SLIDE2 starts, and
  // 209 + 129 = 338 is the size in the summary.
  EXPECT_NE(r.out.find("SLIDE1        140         69  slide, level 2, 573x293\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("SLIDE2        209        129  slide, level 2, 1973x992\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("2 members, 338 bytes"), std::string::npos);

  r = Slb({"list", "--json", Example("velisp-mylib.slb")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The text searched for stops after the height, without a closing brace, so fields that follow
  // it do not disturb the test.
  EXPECT_NE(r.out.find("{\"name\": \"SLIDE2\", \"offset\": 209, \"size\": 129, \"kind\": "
                       "\"slide\", \"level\": 2, \"width\": 1973, \"height\": 992"),
            std::string::npos) << r.out;
}

TEST(SlbtoolList, MadeLibraryWithABlock) {
  TempDir dir;
  const MadeLibrary lib = MakeLibrary(dir);
  RunResult r = Slb({"list", lib.path});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ListedNames(lib.path),
            (std::vector<std::string>{"SLIDE_DN", "SLIDE_KSS", "SLIDE_KZ", "VALVE"}));
  // The compressed size is that of the gzip data alone, the same as the .dxs.gz file; the 8 bytes
  // of the block's prefix are not counted in it.
  EXPECT_NE(r.out.find("block, " + std::to_string(lib.gzip_file.size()) + " bytes compressed, " +
                       std::to_string(lib.drawing.size()) + " uncompressed"),
            std::string::npos) << r.out;
  r = Slb({"list", "--json", lib.path});
  EXPECT_NE(r.out.find("\"kind\": \"block\", \"compressed\": " +
                       std::to_string(lib.gzip_file.size()) + ", \"uncompressed\": " +
                       std::to_string(lib.drawing.size())),
            std::string::npos) << r.out;
}

TEST(SlbtoolList, JsonEscapesNames) {
  TempDir dir;
  const std::string slide = ReadFile(Example("velisp-slide_dn.sld"));
  // A quote and a backslash, a code page's bytes (not UTF-8), a control character, UTF-8.
  WriteFile(dir / "names.slb", libbuilder::Library({{"A\"B\\C", slide}, {"\xB2\xE5\xC8\xEB", slide},
                                                    {"X\x01Y", slide}, {"\xC2\xB5m", slide}}));
  RunResult r = Slb({"list", "--json", dir / "names.slb"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* name : {"\"A\\\"B\\\\C\"", "\"\\u00b2\\u00e5\\u00c8\\u00eb\"",
                           "\"X\\u0001Y\"", "\"\xC2\xB5m\""})
    EXPECT_NE(r.out.find(std::string("{\"name\": ") + name + ","), std::string::npos)
        << name << "\n" << r.out;
}

TEST(SlbtoolReal, UnlicensedLibraryListsVerifiesAndExtracts) {
  // The unlicensed real library is read where it lies and never copied into the project.
  const std::string real = testutil::RealDataFile(testutil::kUnlicensedLibrary);
  // A machine without the real library skips this test and does not fail it.
  if (real.empty()) GTEST_SKIP() << testutil::kUnlicensedLibrary << " is not in " << testutil::RealDataDir();
  RunResult r = Slb({"verify", real});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("sound: 22 members (22 slides, 0 blocks), 65112 bytes"), std::string::npos)
      << r.out;
  EXPECT_EQ(ListedNames(real).size(), 22u);
  TempDir dir;
  r = Slb({"extract", "--all", real, dir / "out"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ListDir(dir / "out").size(), 23u);  // and members.list
  r = Slb({"sheet", real, dir / "sheet.svg"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(ReadFile(dir / "sheet.svg").find(">POCK_1</text>"), std::string::npos);
}

// Takes the members back out in the forms extract offers (default name, given name, --raw,
// --force, --all) and compares them with the files that went in, not with what slbtool says about
// them.
TEST(SlbtoolRoundTrip, ExtractGivesTheAppendedBytes) {
  TempDir dir;
  const MadeLibrary lib = MakeLibrary(dir);
  RunResult r = Slb({"verify", lib.path});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("sound: 4 members (3 slides, 1 block)"), std::string::npos) << r.out;

  // One at a time, with the default names, in another working directory.
  RunOptions in_dir;
  // Without an output path extract writes to the working directory, so the run has to take place
  // in the scratch directory.
  in_dir.cwd = dir.path();
  // The name is given in small letters and still finds SLIDE_KSS; the file that results takes its
  // name from the library's spelling.
  r = Slb({"extract", lib.path, "slide_kss"}, in_dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "SLIDE_KSS.sld"), ReadFile(Example("velisp-slide_kss.sld")));
  r = Slb({"extract", lib.path, "VALVE"}, in_dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "VALVE.dxs"), lib.drawing);
  // --raw leaves the drawing compressed. What comes out is the gzip data without the block's
  // prefix, equal to the file that blklibadd left.
  r = Slb({"extract", "--raw", lib.path, "VALVE", dir / "stored.gz"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "stored.gz"), lib.gzip_file);

  // Existing files are refused unless --force.
  WriteFile(dir / "keep.sld", "mine");
  r = Slb({"extract", lib.path, "SLIDE_DN", dir / "keep.sld"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("exists already"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "keep.sld"), "mine");
  r = Slb({"extract", "--force", lib.path, "SLIDE_DN", dir / "keep.sld"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "keep.sld"), ReadFile(Example("velisp-slide_dn.sld")));

  r = Slb({"extract", "--all", lib.path, dir / "all"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The names are compared in order too: capitals sort before small letters, so members.list comes
  // last.
  EXPECT_EQ(ListDir(dir / "all"), (std::vector<std::string>{"SLIDE_DN.sld", "SLIDE_KSS.sld",
                                                             "SLIDE_KZ.sld", "VALVE.dxs",
                                                             "members.list"}));
  for (const char* slide : kSlides) {
    // Works out the member name from the sample's file name: velisp-slide_dn.sld loses its first 7
    // characters, then the 4 of ".sld", and is turned into capitals, which gives SLIDE_DN.
    std::string name = std::string(slide).substr(7);
    name = name.substr(0, name.size() - 4);
    // toupper is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char first.
    for (char& c : name) c = (char)toupper((unsigned char)c);
    EXPECT_EQ(ReadFile(dir / ("all/" + name + ".sld")), ReadFile(Example(slide))) << name;
  }
  EXPECT_EQ(ReadFile(dir / "all/VALVE.dxs"), lib.drawing);

  r = Slb({"extract", lib.path, "NOSUCH", dir / "x"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("holds no member named NOSUCH"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(dir / "x"));
}

// Replaces one slide in the middle and then the block at the end, and checks that the neighbours,
// the order, the backup and the file's permissions survive.
TEST(SlbtoolRoundTrip, ReplaceThenExtract) {
  TempDir dir;
  const MadeLibrary lib = MakeLibrary(dir);
  const std::string before = ReadFile(lib.path);
  // Permissions that a newly made file would not normally get, so the check at the end can tell
  // whether they were carried over to the changed library.
  chmod(lib.path.c_str(), 0640);

  RunResult r = Slb({"replace", lib.path, "SLIDE_KSS", Example("velisp-slide_dn.sld")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The backup takes the library's name with .bak for .slb. It is compared before the second
  // replace, while the contents read at the start are still the state ahead of the latest change.
  EXPECT_EQ(ReadFile(dir / "made.bak"), before);
  // The new slide keeps the old one's name and its place in the directory; it is not moved to the
  // end.
  EXPECT_EQ(ListedNames(lib.path),
            (std::vector<std::string>{"SLIDE_DN", "SLIDE_KSS", "SLIDE_KZ", "VALVE"}));
  r = Slb({"extract", lib.path, "SLIDE_KSS", dir / "kss.sld"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "kss.sld"), ReadFile(Example("velisp-slide_dn.sld")));
  // SLIDE_KZ lies behind the replaced member, so its data moves when the new slide has another
  // length. Reading it back shows that its offset was brought up to date.
  r = Slb({"extract", lib.path, "SLIDE_KZ", dir / "kz.sld"});
  EXPECT_EQ(ReadFile(dir / "kz.sld"), ReadFile(Example("velisp-slide_kz.sld")));

  // A block is replaced by a drawing, which slbtool compresses itself.
  const std::string drawing = std::string(3000, 'x') + "\n0\nEOF\n";
  WriteFile(dir / "new.dxs", drawing);
  r = Slb({"replace", lib.path, "valve", dir / "new.dxs"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = Slb({"extract", lib.path, "VALVE", dir / "new-out.dxs"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "new-out.dxs"), drawing);

  r = Slb({"verify", lib.path});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  struct stat st;
  ASSERT_EQ(stat(lib.path.c_str(), &st), 0);
  // The mask drops the file type and leaves the permission bits, which must still be those set
  // before the two replacements.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Nothing but the library, its backup and the test's own files is left in the folder.
  for (const std::string& name : ListDir(dir.path()))
    EXPECT_EQ(name.find("tl2mp"), std::string::npos) << name;
}

TEST(SlbtoolRoundTrip, DeleteThenList) {
  TempDir dir;
  const MadeLibrary lib = MakeLibrary(dir);
  // A symbolic link to the library stays a link, and the file it names is updated.
  ASSERT_EQ(symlink(lib.path.c_str(), (dir / "link.slb").c_str()), 0);
  // Deletes through the link, while the checks further down read the library by its real path, so
  // they see whether the target itself was changed.
  RunResult r = Slb({"delete", dir / "link.slb", "SLIDE_KSS"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report a regular file even with the
  // link intact.
  ASSERT_EQ(lstat((dir / "link.slb").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ListedNames(lib.path), (std::vector<std::string>{"SLIDE_DN", "SLIDE_KZ", "VALVE"}));
  // Both remaining checks read members that stood behind the deleted one and whose data therefore
  // had to move forward.
  r = Slb({"extract", lib.path, "SLIDE_KZ", dir / "kz.sld"});
  EXPECT_EQ(ReadFile(dir / "kz.sld"), ReadFile(Example("velisp-slide_kz.sld")));
  r = Slb({"extract", lib.path, "VALVE", dir / "v.dxs"});
  EXPECT_EQ(ReadFile(dir / "v.dxs"), lib.drawing);

  // The order covers three positions: VALVE is the last of three members, SLIDE_DN then the first
  // of two, and SLIDE_KZ the sole one left.
  for (const char* name : {"VALVE", "SLIDE_DN", "SLIDE_KZ"}) {
    r = Slb({"delete", lib.path, name});
    ASSERT_EQ(r.exit_code, 0) << name << r.err;
    EXPECT_EQ(Slb({"verify", lib.path}).exit_code, 0) << name;
  }
  // Once the last member is gone the file equals a newly created library byte for byte, so no data
  // or directory entry stays behind.
  EXPECT_EQ(ReadFile(lib.path), libbuilder::Library({}));
  EXPECT_TRUE(ListedNames(lib.path).empty());
}

TEST(SlbtoolSafety, FailedChangesLeaveTheLibraryAsItWas) {
  TempDir dir;
  const MadeLibrary lib = MakeLibrary(dir);
  WriteFile(dir / "not-a-slide.sld", "plain text");

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> inject;  // strace's options that make a call of slbtool fail
    const char* err;
  };
  // slbtool copies the backup and renames the new library itself: the copy is its
  // copy_file_range, the backup's rename its first rename and the library's its second.
  const std::vector<std::string> move_fails = {"-e", "trace=rename", "-e", "inject=rename:error=EIO:when=2"};
  const std::vector<Case> cases = {
      {"missing member", {"delete", lib.path, "NOSUCH"}, {}, "holds no member named NOSUCH"},
      {"not a slide", {"replace", lib.path, "SLIDE_DN", dir / "not-a-slide.sld"}, {},
       "is not a sound slide"},
      {"missing file", {"replace", lib.path, "SLIDE_DN", dir / "absent.sld"}, {},
       "absent.sld: cannot be opened"},
      {"backup fails", {"delete", lib.path, "SLIDE_DN"},
       {"-e", "trace=copy_file_range", "-e", "inject=copy_file_range:error=EIO"}, "cannot be backed up"},
      {"move fails", {"delete", lib.path, "SLIDE_DN"}, move_fails,
       "moved into place (the rename failed: Input/output error)"},
      {"move fails on replace", {"replace", lib.path, "VALVE", Example("velisp-slide_dn.sld")},
       move_fails, "moved into place"},
  };
  const std::string before = ReadFile(lib.path);
  const std::vector<std::string> files_before = ListDir(dir.path());
  for (const Case& c : cases) {
    RunOptions options;
    const std::vector<std::string> argv =
        testutil::Traced(c.inject, testutil::SlbtoolArgv(c.args), &options);
    RunResult r = testutil::Run(argv, options);
    EXPECT_EQ(r.exit_code, 2) << c.what;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(("\n" + r.err).find("\nslbtool: " + dir.path() + "/"), std::string::npos)
        << c.what << ": " << r.err;
    EXPECT_EQ(ReadFile(lib.path), before) << c.what;
    std::vector<std::string> files = ListDir(dir.path());
    EXPECT_EQ(files, files_before) << c.what;  // no temporary file, no new backup ...
  }
}

TEST(SlbtoolSafety, OutputNeverOverwritesTheLibrary) {
  TempDir dir;
  const std::string lib = dir / "lib.slb";
  WriteFile(lib, ReadFile(Example("velisp-mylib.slb")));
  // extract gets --force because an existing file is refused without it, and that refusal would
  // hide the check meant here: not even --force may write over the library being read.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"sheet", lib, lib},
        std::vector<std::string>{"render", lib, "SLIDE1", lib},
        std::vector<std::string>{"extract", "--force", lib, "SLIDE1", lib}}) {
    RunResult r = Slb(args);
    EXPECT_EQ(r.exit_code, 2) << args[0];
    EXPECT_NE(r.err.find("is the library itself"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(lib), ReadFile(Example("velisp-mylib.slb"))) << args[0];
  }
}

TEST(SlbtoolSafety, MemberNamesStayInsideTheExtractDirectory) {
  TempDir dir;
  const std::string slide = ReadFile(Example("velisp-slide_dn.sld"));
  // One name climbs out of the directory and the other asks for a subdirectory. Each slash becomes
  // an underscore, so ../../ESCAPE turns into .._.._ESCAPE and both files land directly in out.
  WriteFile(dir / "lib.slb", libbuilder::Library({{"../../ESCAPE", slide}, {"A/B", slide}}));
  RunResult r = Slb({"extract", "--all", dir / "lib.slb", dir / "out"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ListDir(dir / "out"),
            (std::vector<std::string>{".._.._ESCAPE.sld", "A_B.sld", "members.list"}));
  // The list says that these names do not come back as they were.
  EXPECT_NE(r.err.find("note: member ../../ESCAPE comes back as .._.._ESCAPE"), std::string::npos)
      << r.err;
  EXPECT_NE(ReadFile(dir / "out/members.list").find("# A/B comes back as A_B\nA_B.sld\n"),
            std::string::npos);
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"lib.slb", "out"}));
}

// --- verify on damaged libraries --------------------------------------------------------------

std::string Patched(std::string bytes, size_t at, const std::string& with) {
  // Overwrites as many bytes as the new text has, in a copy, so the length and the offsets of
  // everything else stay put. Text with a zero byte in it must be passed as a std::string with its
  // length, since a plain literal would end at the zero.
  return bytes.replace(at, with.size(), with);
}

TEST(SlbtoolVerify, DamagedLibraries) {
  TempDir dir;
  const MadeLibrary made = MakeLibrary(dir);
  const std::string good = ReadFile(made.path);
  // The block VALVE is the fourth member.
  const size_t valve_entry = libbuilder::EntryAt(3);
  // The block is the last member, so its start is counted from the end: the gzip data and the 8
  // bytes ahead of it, a length of 4 bytes and a tag of 4. With 100 bytes of gzip data it would
  // start 108 bytes before the end.
  const uint32_t valve_at = (uint32_t)(good.size() - made.gzip_file.size() - 8);
  const std::string slide = ReadFile(Example("velisp-slide_dn.sld"));
  std::string bad_gzip_crc = good;
  // A gzip file ends with a CRC of 4 bytes and a length of 4, so the sixth byte from the end is
  // the third byte of the CRC.
  bad_gzip_crc[good.size() - 6] ^= 0x55;  // inside the gzip trailer's CRC
  std::string bad_gzip_data = good;
  // valve_at + 8 is the first byte of the gzip data. XOR with a mask other than 0 changes the byte
  // whatever its value was.
  bad_gzip_data[valve_at + 8 + 20] ^= 0xFF;  // inside the deflate data

  struct Case { const char* what; std::string bytes; std::string line; };
  // The cuts follow from the layout: the directory of four members ends at 68 + 4 * 36 = 212, so
  // 100 bytes stop inside it and 40 are fewer than even an empty library has. An entry holds its
  // offset at byte 32. The offset 300 lies behind the directory but ahead of the member before it,
  // so the order is what verify has to object to.
  const std::vector<Case> cases = {
      {"cut inside the last member", good.substr(0, good.size() - 5),
       "member 4 (VALVE): block: prefix gives " + std::to_string(made.gzip_file.size()) +
           " bytes of gzip data, but the member holds " + std::to_string(made.gzip_file.size() - 5)},
      {"cut inside the directory", good.substr(0, 100),
       "directory: its directory reaches the end of the file without a terminating entry"},
      {"shorter than an empty library", good.substr(0, 40), "directory: it is 40 bytes long"},
      {"offset beyond the end", Patched(good, valve_entry + 32, libbuilder::LE32(99999)),
       "beyond the end of the file"},
      {"offsets going down", Patched(good, libbuilder::EntryAt(2) + 32, libbuilder::LE32(300)),
       "directory: member 3 (\"SLIDE_KZ\") starts at offset 300, before the member ahead of it"},
      {"block length field", Patched(good, valve_at, libbuilder::LE32(5)),
       "member 4 (VALVE): block: prefix gives 5 bytes of gzip data, but the member holds"},
      {"block tag", Patched(good, valve_at + 4, std::string("\xF8\xF8\xF9\x00", 4)),
       "member 4 (VALVE): neither a slide (no slide id) nor a block; bytes 4 to 7 are F8 F8 F9 00"},
      {"gzip crc", bad_gzip_crc, "member 4 (VALVE): block: bad gzip data"},
      {"gzip data", bad_gzip_data, "member 4 (VALVE): block: bad gzip data"},
      {"library id", Patched(good, 0, "Autocad"), "header: it does not start with the library id"},
      {"slide record type", libbuilder::Library({{"S", Patched(slide, 43, std::string("\x00\x85", 2))}}),
       "member 1 (S): slide: record 4 at byte 43: unknown record type 85"},
      {"slide test number", libbuilder::Library({{"S", Patched(slide, 29, "\x34\x13")}}),
       "member 1 (S): slide: header: test number bytes are 34 13"},
      {"slide cut", libbuilder::Library({{"S", slide.substr(0, 100)}}),
       "member 1 (S): slide: record"},
      {"duplicate names", libbuilder::Library({{"S", slide}, {"s", slide}}),
       "member 2 (s): an earlier member is called S as well"},
  };
  for (const Case& c : cases) {
    WriteFile(dir / "bad.slb", c.bytes);
    RunResult r = Slb({"verify", dir / "bad.slb"});
    EXPECT_EQ(r.exit_code, 2) << c.what;
    // The findings go to standard output with the library's path in front, the count of them to
    // standard error.
    EXPECT_NE(r.out.find(dir / "bad.slb: " ), std::string::npos) << c.what;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.what << ":\n" << r.out;
    // One damage must give exactly one problem: a second complaint that merely follows from the
    // first would fail this check.
    EXPECT_NE(r.err.find("bad.slb: 1 problem found"), std::string::npos) << c.what << ": " << r.err;
  }
}

TEST(SlbtoolVerify, EveryCutOfALibraryIsReported) {
  TempDir dir;
  const MadeLibrary made = MakeLibrary(dir);
  const std::string good = ReadFile(made.path);
  // Starts with an empty file and stops short of the whole one. Up to 300 bytes each length is
  // tried, which covers the directory and its end at 212; after that steps of 7 keep the number of
  // runs down.
  for (size_t n = 0; n < good.size(); n += (n < 300 ? 1 : 7)) {
    WriteFile(dir / "cut.slb", good.substr(0, n));
    RunResult r = Slb({"verify", dir / "cut.slb"});
    // Checked first because a process ended by a signal has no exit status of its own. ASSERT
    // stops at the first bad length, so one fault does not repeat itself for hundreds of cuts.
    ASSERT_TRUE(r.exited) << n;
    ASSERT_EQ(r.exit_code, 2) << n << ": " << r.out;
    ASSERT_NE(r.out.find("cut.slb: "), std::string::npos) << n;
  }
}

TEST(SlbtoolVerify, EveryDirectoryFieldCorruptedIsReported) {
  TempDir dir;
  const MadeLibrary made = MakeLibrary(dir);
  const std::string good = ReadFile(made.path);
  for (size_t entry = 0; entry < 4; ++entry) {
    const size_t at = libbuilder::EntryAt(entry);
    // byte is a position in the file and mask is XORed into it. A mask equal to the byte itself
    // gives 0, which is how the first name byte is cleared: for the S of SLIDE_DN, 0x53 ^ 0x53 =
    // 0.
    struct Change { size_t byte; unsigned char mask; };
    // The first name byte (0 ends the directory early), and low and high bits of each
    // offset byte.
    std::vector<Change> changes = {{at, (unsigned char)good[at]}};
    // Four offset bytes with two masks and the name byte make 9 changes an entry, 36 runs in all.
    // They reach from an offset wrong by a single byte (0x01 in the lowest) to one wrong by 2 to
    // the power of 31 (0x80 in the highest).
    for (size_t b = 0; b < 4; ++b) {
      changes.push_back({at + 32 + b, 0x01});
      changes.push_back({at + 32 + b, 0x80});
    }
    for (const Change& c : changes) {
      std::string bad = good;
      bad[c.byte] = (char)(bad[c.byte] ^ c.mask);
      WriteFile(dir / "bad.slb", bad);
      RunResult r = Slb({"verify", dir / "bad.slb"});
      EXPECT_EQ(r.exit_code, 2) << "entry " << entry << " byte " << c.byte << " ^ " << (int)c.mask
                                << "\n" << r.out;
    }
  }
}

// --- drawing --------------------------------------------------------------------------------

using slidemaker::KnownSlide;

TEST(SlbtoolRender, SvgHoldsTheKnownSegmentsInEveryByteOrderAndLevel) {
  TempDir dir;
  std::string first_svg;
  // The same picture is stored in both slide levels and both byte orders. The first pair spells
  // out its type so that the type of the list can be deduced.
  for (const auto& [level, big] : {std::pair<int, bool>{2, false}, {2, true}, {1, false}, {1, true}}) {
    WriteFile(dir / "lib.slb", libbuilder::Library({{"KNOWN", KnownSlide(level, big)}}));
    RunResult r = Slb({"render", dir / "lib.slb", "KNOWN", dir / "known.svg"});
    ASSERT_EQ(r.exit_code, 0) << level << big << r.err;
    const std::string svg = ReadFile(dir / "known.svg");
    const char* const expected[] = {
        "width=\"200\" height=\"100\"",
        "<line x1=\"10\" y1=\"80\" x2=\"110\" y2=\"80\" stroke=\"#ff0000\"",
        "<line x1=\"15\" y1=\"70\" x2=\"0\" y2=\"50\" stroke=\"#ff0000\"",
        "<line x1=\"15\" y1=\"70\" x2=\"55\" y2=\"75\" stroke=\"#00ff00\"",
        "<line x1=\"55\" y1=\"75\" x2=\"55\" y2=\"25\" stroke=\"#00ff00\"",
        "<polygon points=\"150,90 190,90 170,40\" fill=\"#0000ff\"",
    };
    for (const char* e : expected) EXPECT_NE(svg.find(e), std::string::npos) << e << "\n" << svg;
    EXPECT_EQ(std::count(svg.begin(), svg.end(), '\n'), 9) << svg;  // nothing else drawn
    // The first round supplies the picture that the other three must match byte for byte, so the
    // comparison below means nothing in that round itself.
    if (first_svg.empty()) first_svg = svg;
    EXPECT_EQ(svg, first_svg) << "level " << level << (big ? " big" : " little") << "-endian";
    EXPECT_EQ(Slb({"verify", dir / "lib.slb"}).exit_code, 0);
  }
}

TEST(SlbtoolRender, RefusesDamagedSlidesAndBlocks) {
  TempDir dir;
  const MadeLibrary made = MakeLibrary(dir);
  // A block is a sound member but no slide: render turns it down by name, although sheet does draw
  // blocks.
  RunResult r = Slb({"render", made.path, "VALVE", dir / "v.svg"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("member VALVE is not a slide"), std::string::npos) << r.err;
  // 45 bytes keep the slide's header and break off among its records, so the fault shows up only
  // while drawing. No part of a picture may be left behind by then.
  const std::string cut = KnownSlide(2, false).substr(0, 45);
  WriteFile(dir / "lib.slb", libbuilder::Library({{"CUT", cut}}));
  r = Slb({"render", dir / "lib.slb", "CUT", dir / "cut.svg"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("member CUT cannot be drawn: record"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(dir / "cut.svg"));
}

TEST(SlbtoolSheet, CellsWithNamesAndAPicture) {
  TempDir dir;
  const MadeLibrary made = MakeLibrary(dir);
  RunResult r = Slb({"sheet", "--columns", "2", made.path, dir / "sheet.svg"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string svg = ReadFile(dir / "sheet.svg");
  for (const char* name : {">SLIDE_DN</text>", ">SLIDE_KSS</text>", ">SLIDE_KZ</text>", ">VALVE</text>"})
    EXPECT_NE(svg.find(name), std::string::npos) << name;
  EXPECT_NE(svg.find(">made.slb - 3 slides, 1 block</text>"), std::string::npos);
  EXPECT_EQ(r.out, "3 slides, 1 block -> " + dir / "sheet.svg" + "\n");
  // The block takes up a cell like the slides do, so four members give cell4 and no cell5.
  EXPECT_NE(svg.find("id=\"cell4\""), std::string::npos);
  EXPECT_EQ(svg.find("id=\"cell5\""), std::string::npos);
  // Two columns of 200 with a gap of 12 and margins of 16.
  EXPECT_NE(svg.find("width=\"444\""), std::string::npos) << svg.substr(0, 300);

  // As a picture: rsvg-convert must take it and give a PNG of the sheet's size.
  if (system("command -v rsvg-convert >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  RunResult png = testutil::Run({"rsvg-convert", "-o", dir / "sheet.png", dir / "sheet.svg"});
  ASSERT_EQ(png.exit_code, 0) << png.err;
  const std::string bytes = ReadFile(dir / "sheet.png");
  // Stops here if the file is too short, because the signature check and be32 below read fixed
  // positions.
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // PNG stores its numbers with the highest byte first. The cast to unsigned char comes before the
  // widening because a plain char of 0x80 or more could otherwise turn negative and spoil the
  // upper bits.
  auto be32 = [&](size_t at) {
    return (uint32_t)(unsigned char)bytes[at] << 24 | (uint32_t)(unsigned char)bytes[at + 1] << 16 |
           (uint32_t)(unsigned char)bytes[at + 2] << 8 | (unsigned char)bytes[at + 3];
  };
  // The width stands at byte 16, after the signature of 8 bytes, the chunk length of 4 and the
  // chunk name IHDR of 4. For 444 the bytes are 00 00 01 BC, that is 256 + 188.
  EXPECT_EQ(be32(16), 444u);
}

TEST(SlbtoolSheet, DamagedSlideIsCrossedOutAndReported) {
  TempDir dir;
  WriteFile(dir / "lib.slb", libbuilder::Library({{"GOOD", KnownSlide(2, false)},
                                                  {"BROKEN", KnownSlide(2, false).substr(0, 40)}}));
  RunResult r = Slb({"sheet", dir / "lib.slb", dir / "sheet.svg"});
  // A damaged slide makes the command fail, yet the sheet is still written with the sound slides
  // on it. The empty library further down differs: it fails without leaving a file.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("member BROKEN cannot be drawn"), std::string::npos) << r.err;
  const std::string svg = ReadFile(dir / "sheet.svg");
  EXPECT_NE(svg.find(">BROKEN (damaged)</text>"), std::string::npos);
  EXPECT_NE(svg.find("<line x1="), std::string::npos);  // GOOD is drawn

  WriteFile(dir / "empty.slb", libbuilder::Library({}));
  r = Slb({"sheet", dir / "empty.slb", dir / "empty.svg"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("holds no slides"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(dir / "empty.svg"));
}

// A block is its drawing fitted into the cell and centred: a line 10 long spans the cell's
// width inside its padding (16 + 6 to 16 + 200 - 6), at the middle of its 138 high picture.
// A block whose gzip data or drawing is damaged is crossed out and reported by name.
TEST(SlbtoolSheet, BlocksAreTheirDrawingsFittedIntoTheirCells) {
  TempDir dir;
  const std::string line =
      "{\"entities\":[\n{\"id\":1,\"type\":\"line\",\"points\":[[0,0,0],[10,0,0]],\"color\":1,\"layer\":0}\n]}\n";
  WriteFile(dir / "line.dxs", line);
  // This line has one point where two are needed. blklibadd stores the drawing without complaint,
  // so the fault first shows when sheet draws it.
  WriteFile(dir / "odd.dxs", "{\"entities\":[{\"type\":\"line\",\"points\":[[0,0]]}]}\n");
  ASSERT_EQ(Slb({"create", dir / "b.dxl"}).exit_code, 0);
  for (const char* member : {"line.dxs", "odd.dxs"})
    ASSERT_EQ(testutil::Run({korvane_paths::kBlklibadd, dir / "b.dxl", dir / member}).exit_code, 0);
  RunResult r = Slb({"sheet", dir / "b.dxl", dir / "sheet.svg"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("member ODD holds a damaged drawing: the drawing's entity 1: a line has 2 points, not 1"), std::string::npos) << r.err;
  const std::string svg = ReadFile(dir / "sheet.svg");
  // The title counts the damaged block too.
  EXPECT_NE(svg.find(">b.dxl - 2 blocks</text>"), std::string::npos);
  // 22 is 16 + 6 and 210 is 16 + 200 - 6. The height follows from the margin of 16, the title of
  // 30, the padding of 6 and half of the 138 high picture: 16 + 30 + 6 + 69 = 121.
  EXPECT_NE(svg.find("<path d=\"M22 121 L210 121\" stroke=\"#ff0000\""), std::string::npos) << svg;
  EXPECT_NE(svg.find(">LINE</text>"), std::string::npos);
  EXPECT_NE(svg.find(">ODD (damaged)</text>"), std::string::npos);
}

}  // namespace
