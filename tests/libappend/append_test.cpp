// sldlibadd and blklibadd as a user runs them: real cp, mv and gzip in scratch directories,
// with faults produced for real (failing programs on a test PATH, damaged libraries, a
// file-size limit, concurrent runs). Results are checked with the tests' own library reader
// (libbuilder), apart from the programs' own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "korvane_paths.h"
#include "libbuilder.h"
#include "testutil.h"

namespace {

using libbuilder::Entry;
using libbuilder::Header;
using libbuilder::Library;
using libbuilder::Member;
using libbuilder::Members;
using libbuilder::OffsetOf;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

std::string Slide(int seed, size_t n) {
  // The signature is 17 bytes long with the NUL added below. After it each byte is a letter chosen
  // by seed plus position, so slides of nearby seeds differ: with seed 1, byte 17 is 'a' + 18, an
  // 's'.
  std::string s = "AutoCAD Slide\r\n\x1A";
  // Added by itself because a NUL inside the literal would end the string there.
  s.push_back('\0');
  while (s.size() < n) s.push_back(char('a' + (seed + s.size()) % 26));
  // A length under 17 cuts into the signature instead of giving a longer string than was asked
  // for.
  return s.substr(0, n);
}

// The scratch directory of one run, with HOME inside it: a file that a tool left under HOME
// shows among the leftovers.
class Scratch : public TempDir {
 public:
  Scratch() {
    options().env["HOME"] = *this / "home";
    // The directory must exist, since Leftovers lists it.
    mkdir((*this / "home").c_str(), 0700);
  }
  RunResult Sld(const std::vector<std::string>& args) const { return Tool(korvane_paths::kSldlibadd, args); }
  RunResult Blk(const std::vector<std::string>& args) const { return Tool(korvane_paths::kBlklibadd, args); }
  // The program's path is also its argv[0]. The method is const and builds its own argument list,
  // and the concurrent test calls it from several threads on one Scratch.
  RunResult Tool(const std::string& program, const std::vector<std::string>& args) const {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
  }
  // Files other than the library, its backup and the inputs: temporary files left behind.
  std::vector<std::string> Leftovers() const {
    // In the scratch directory only names with the temporary mark count, because the library,
    // backup and inputs lie there too. In HOME any file counts, as no test puts one there.
    std::vector<std::string> left;
    for (const std::string& name : testutil::ListDir(path()))
      if (name.find("tl2mp~") != std::string::npos) left.push_back(name);
    for (const std::string& name : testutil::ListDir(*this / "home")) left.push_back(name);
    return left;
  }
};

// Compared byte for byte. Messages begin with their line feed rather than end with it, so the one
// after the banner brings its own and an empty line appears between them.
const char kSldBanner[] =
    "\nsldlibadd  -  adds one Korvane slide in the \".sld\" format"
    "\n            at the end of an \".slb\" slide library."
    "\n  "
    "\n  Part of the Korvane add-on tools, version 1.0."
    "\n  Copyright (c) the Korvane add-on tools authors."
    "\n";
const char kBlkBanner[] =
    "\nblklibadd  -  adds one Korvane drawing in the \".dxs\" format"
    "\n            at the end of a \".dxl\" block library."
    "\n  "
    "\n  Part of the Korvane add-on tools, version 1.0."
    "\n  Copyright (c) the Korvane add-on tools authors."
    "\n";

// --- Libraries byte for byte -------------------------------------------------------------

TEST(Append, EmptyLibraryGetsItsFirstSlideAt104) {
  Scratch s;
  WriteFile(s / "lib.slb", Library({}));
  const std::string slide = Slide(1, 300);
  WriteFile(s / "arrow.sld", slide);
  RunResult r = s.Sld({"lib.slb", "arrow.sld"});
  EXPECT_TRUE(r.exited && r.exit_code == 0) << r.out;
  // 32 bytes of header, 36 for the entry of ARROW and 36 zero bytes for the entry that ends the
  // directory make 104, where the slide begins. The name is the file's without its suffix, in
  // capitals.
  EXPECT_EQ(ReadFile(s / "lib.slb"), Header() + Entry("ARROW", 104) + std::string(36, '\0') + slide);
  EXPECT_EQ(ReadFile(s / "lib.bak"), Library({}));
  EXPECT_TRUE(s.Leftovers().empty());
}

TEST(Append, OldOffsetsMove36AndTheNewMemberLandsAtTheOldLength) {
  Scratch s;
  // Any 32 bytes at the start are replaced by the standard header; 40-character and exactly
  // 32-character names written by another program are cut to 31.
  const std::string other_header(32, 'Z');
  const std::string long_name(40, 'L');
  const std::string name32(32, 'M');
  std::vector<Member> old = {{"A", std::string(10, 'a')}, {long_name, std::string(20, 'b')},
                             {name32, "c"}};
  const std::string before = Library(old, other_header);
  WriteFile(s / "lib.slb", before);
  const std::string slide = Slide(2, 77);
  // The dot inside the name shows that just the last suffix is taken off, which leaves NEW.SLIDE.
  WriteFile(s / "New.Slide.sld", slide);
  RunResult r = s.Sld({"lib.slb", "New.Slide.sld"});
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.out;
  const std::string after = ReadFile(s / "lib.slb");
  // The old library is 176 bytes of header and directory plus 10, 20 and 1 of data, 207 in all.
  // One more entry brings the new member to 243, and its 77 bytes bring the file to 320.
  EXPECT_EQ(after.size(), before.size() + 36 + slide.size());
  EXPECT_EQ(after.substr(0, 32), Header());
  for (size_t i = 0; i < old.size(); ++i)
    EXPECT_EQ(OffsetOf(after, i), OffsetOf(before, i) + 36);
  EXPECT_EQ(OffsetOf(after, 3), before.size() + 36);
  std::vector<Member> members = Members(after);
  // Stops here on a wrong count, since the checks below index four members.
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0].name, "A");
  EXPECT_EQ(members[1].name, std::string(31, 'L'));
  EXPECT_EQ(members[2].name, std::string(31, 'M'));
  EXPECT_EQ(members[3].name, "NEW.SLIDE");
  EXPECT_EQ(members[1].bytes, old[1].bytes);
  EXPECT_EQ(members[3].bytes, slide);
}

TEST(Append, LongMemberNameIsCutTo31) {
  Scratch s;
  WriteFile(s / "lib.slb", Library({}));
  // The name without its suffix has 36 characters. The 26 letters and 01234 make the 31 that are
  // kept, and the last byte of the 32-byte field stays NUL.
  WriteFile(s / "abcdefghijklmnopqrstuvwxyz0123456789.sld", Slide(3, 40));
  RunResult r = s.Sld({"lib.slb", "abcdefghijklmnopqrstuvwxyz0123456789.sld"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string lib = ReadFile(s / "lib.slb");
  EXPECT_EQ(lib.substr(32, 32), std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234") + '\0');
}

TEST(Append, BlockMemberHasItsPrefixAndTheGzipLeftInPlace) {
  Scratch s;
  WriteFile(s / "lib.dxl", Library({}));
  std::string drawing;
  // 7919 and 1000 have no common factor, so the 400 lines carry 400 different numbers.
  for (int i = 0; i < 400; ++i) drawing += "LINE " + std::to_string(i * 7919 % 1000) + "\n";
  WriteFile(s / "Valve.dxs", drawing);
  RunResult r = s.Blk({"lib.dxl", "Valve.dxs"});
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.out;
  // gzip replaces the drawing with its .gz file, and the tool leaves that file where it is.
  EXPECT_FALSE(testutil::Exists(s / "Valve.dxs"));
  const std::string gz = ReadFile(s / "Valve.dxs.gz");
  const std::string lib = ReadFile(s / "lib.dxl");
  std::vector<Member> members = Members(lib);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].name, "VALVE");
  EXPECT_EQ(members[0].bytes, libbuilder::Block(gz));  // its length, F8 F8 F9 F9, the data
  // 104 is the offset of the first member, and 8 is the four bytes of length and the four of the
  // tag that come before the compressed data.
  EXPECT_EQ(lib.size(), 104 + 8 + gz.size());
  // The compressed data is a complete gzip file of the drawing.
  WriteFile(s / "check.gz", gz);
  // The member was compared with these same bytes above, so unpacking them also shows that the
  // copy in the library is complete.
  RunResult unz = testutil::Run({"gzip", "-dc", s / "check.gz"});
  EXPECT_EQ(unz.out, drawing);
}

// --- Messages ----------------------------------------------------------------------------

TEST(Append, TwoMemberBlockRunPrintsEveryMessageInOrder) {
  Scratch s;
  WriteFile(s / "lib.dxl", Library({{"A", "aaaa"}, {"B", "bbbbbb"}}));
  WriteFile(s / "d.dxs", "drawing\n");
  RunResult r = s.Blk({"lib.dxl", "d.dxs"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The whole output is compared, so a change to a message's words, blanks or order must be made
  // here and in the next test too. The tag shows as f9f9f8f8 because its bytes F8 F8 F9 F9 are
  // read as one little-endian number.
  const std::string expected = std::string(kBlkBanner) +
      "\nCompresssing file \"d.dxs\" "
      "\nNew member name = D "
      "\nOpening files ..."
      "\nWriting header ..."
      "\nReading library directory ..."
      "\nWriting new directory ..."
      "\nWriting new slide directory record ... "
      "\nWriting end of catalog ... "
      "\nWriting  slide A ..."
      "\nWriting  slide B ..."
      "\nAppending new block: \"d.dxs.gz\" ... "
      "\n SLIDEB_BLOB_MEMBER_TYPE_TAG = f9f9f8f8 "
      "\nRemoving temporary files..."
      "\n.DXL library \"lib.dxl\" processed. Ok."
      "\n  \n  ";
  EXPECT_EQ(r.out, expected);
}

TEST(Append, MessagesKeepTheirBytesAndTheirPlaceAmongWhatTheChildrenPrint) {
  // Enough members that the messages fill the output buffer several times over; the helper
  // programs print on both streams, which share one pipe with the tool's own.
  std::vector<Member> members;
  std::string member_lines;
  for (int i = 0; i < 400; ++i) {
    char name[16];
    snprintf(name, sizeof name, "M%03d", i);
    // The sizes run from 10 to 16 bytes, so the members are not evenly spaced.
    members.push_back({name, std::string(10 + i % 7, 'm')});
    // Each of these lines has 24 bytes, 9600 for the 400 members.
    member_lines += std::string("\nWriting  slide ") + name + " ...";
  }
  for (bool block : {false, true}) {
    Scratch s;
    for (const char* program : {"cp", "mv", "gzip"})
      s.FakeProgram(program, std::string("echo \"[") + program + " out]\"; echo \"[" + program +
                                 " err]\" >&2; exec /bin/" + program + " \"$@\"\n");
    WriteFile(s / (block ? "lib.dxl" : "lib.slb"), Library(members));
    WriteFile(s / (block ? "new.dxs" : "new.sld"), "new member\n");
    const char* tool = block ? korvane_paths::kBlklibadd : korvane_paths::kSldlibadd;
    // The shell joins both streams into one pipe before it becomes the tool, so the output shows
    // the true order. A message still held in the tool's buffer when a child starts would come out
    // after the child's lines and fail the comparison.
    RunResult r = s.Run({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", tool, block ? "lib.dxl" : "lib.slb",
                         block ? "new.dxs" : "new.sld"});
    ASSERT_TRUE(r.exited && r.exit_code == 0) << r.out;
    // The children's lines mark where each one runs: gzip before the member name is shown, cp
    // before the files are opened, and mv after the temporary files message.
    const std::string expected =
        std::string(block ? kBlkBanner : kSldBanner) +
        (block ? "\nCompresssing file \"new.dxs\" [gzip out]\n[gzip err]\n\nNew member name = NEW " : "") +
        "[cp out]\n[cp err]\n"
        "\nOpening files ..."
        "\nWriting header ..."
        "\nReading library directory ..."
        "\nWriting new directory ..."
        "\nWriting new slide directory record ... "
        "\nWriting end of catalog ... " +
        member_lines +
        (block ? "\nAppending new block: \"new.dxs.gz\" ... \n SLIDEB_BLOB_MEMBER_TYPE_TAG = f9f9f8f8 "
               : "\nAppending new slide: \"new.sld\" ... ") +
        "\nRemoving temporary files...[mv out]\n[mv err]\n" +
        (block ? "\n.DXL library \"lib.dxl\" processed. Ok." : "\n.SLB library \"lib.slb\" processed. Ok.") +
        "\n  \n  ";
    EXPECT_EQ(r.out, expected) << (block ? "blklibadd" : "sldlibadd");
  }
}

TEST(Append, UsageErrorsExitWith1AndTouchNothing) {
  Scratch s;
  WriteFile(s / "lib.dxl", Library({}));
  WriteFile(s / "DRAWING.DXS", "x");
  WriteFile(s / "a.dxs.gz", "x");
  // An empty out means that the text is not compared, just the exit status. The suffix is matched
  // in small letters and at the very end of the name, so both DRAWING.DXS and a.dxs.gz are
  // refused.
  struct Case {
    bool block;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {false, {}, std::string(kSldBanner) + "\n  Usage:   "
                  "\n    sldlibadd  {\".slb\" slide library name}  {\".sld\" slide file name} "
                  "\n  \n  "},
      {false, {"lib.slb"}, ""},
      {true, {}, std::string(kBlkBanner) + "\n  Usage:   "
                 "\n    blklibadd  {\".dxl\" library name}  {\".dxs\" file name} "
                 "\n  "
                 "\n      this program requires \"gzip\" to be accessible in the $PATH "
                 "\n  \n  "},
      {true, {"lib.dxl", "DRAWING.DXS"},
       std::string(kBlkBanner) + "\nonly .dxs file is allowed as a second parameter."},
      {true, {"lib.dxl", "a.dxs.gz"},
       std::string(kBlkBanner) + "\nonly .dxs file is allowed as a second parameter."},
      {false, {"lib.slb", std::string(2000, 'x')}, ""},
      {true, {"lib.dxl", std::string(1993, 'x') + ".dxs"}, ""},  // 1997 + ".gz" does not fit
  };
  for (const Case& c : cases) {
    RunResult r = c.block ? s.Blk(c.args) : s.Sld(c.args);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out);
    }
  }
  // A refused run must stop before gzip and before the backup: the drawing is still there under
  // its own name and no lib.bak exists.
  EXPECT_EQ(ReadFile(s / "lib.dxl"), Library({}));
  EXPECT_TRUE(testutil::Exists(s / "DRAWING.DXS"));
  EXPECT_FALSE(testutil::Exists(s / "lib.bak"));
}

TEST(Append, ArgumentsAfterTheSecondAreIgnored) {
  Scratch s;
  WriteFile(s / "lib.slb", Library({}));
  WriteFile(s / "x.sld", "slide");
  EXPECT_EQ(s.Sld({"lib.slb", "x.sld", "extra", "more"}).exit_code, 0);
  EXPECT_EQ(Members(ReadFile(s / "lib.slb")).size(), 1u);
}

// --- Failures leave the library as it was ------------------------------------------------

// A parent that ignores SIGCHLD must not hide the children's statuses from a good run; the
// failing run under it is a row of the table below.
TEST(Append, IgnoredSigchldInTheParentStillGivesStatuses) {
  Scratch s;
  WriteFile(s / "lib.slb", Library({}));
  WriteFile(s / "x.sld", "slide");
  // An ignored signal stays ignored across exec. With SIGCHLD ignored the system discards the
  // children's statuses and waiting for them fails, so the tool has to restore the default before
  // it starts cp and mv.
  RunResult ok = s.Run({"/bin/sh", "-c", "trap '' CHLD; exec \"$0\" lib.slb x.sld", korvane_paths::kSldlibadd});
  EXPECT_EQ(ok.exit_code, 0) << ok.out;
  EXPECT_EQ(Members(ReadFile(s / "lib.slb")).size(), 1u);
}

// One run that must stop on a failure: exit status 2, the messages in the output, the library
// byte for byte as it was (or still missing) and no temporary file.
struct FailureCase {
  // Rows are filled by position, so a new field belongs at the end with a default. The name
  // becomes part of the test's name and must be unique, of letters, digits and underscores.
  const char* name;
  const char* reason;                       // why the run must fail
  bool block;                               // blklibadd on lib.dxl, else sldlibadd on lib.slb
  std::optional<std::string> library;       // the library's bytes; nullopt: there is none
  std::string member;                       // the member file named on the command line
  std::optional<std::string> member_bytes;  // what it holds; nullopt: the row makes it, or not
  std::function<void(Scratch&)> prepare;    // fake programs, PATH, odd member files
  std::vector<std::string> launcher;        // runs the tool as "$0" "$@" under a shell's settings
  std::vector<std::string> messages;        // each is in the output
  std::string output_ends_with = "";        // "": any end
  bool refused_before_writing = false;      // "Writing header" never shows
};

// Without this, googletest would print the row as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name << ": " << c.reason; }

std::function<void(Scratch&)> Fake(const std::string& program, const std::string& body) {
  // The strings are copied into the function, because the arguments are gone long before the row
  // runs.
  return [=](Scratch& s) { s.FakeProgram(program, body); };
}

// Members A, B and C start at 176, 186 and 206.
std::string ThreeMembers() {
  // The header and four entries, the ending one included, take 32 + 4 * 36 = 176 bytes, and the
  // data of 10, 20 and 5 bytes ends at 211.
  return Library({{"A", std::string(10, 'a')}, {"B", std::string(20, 'b')}, {"C", std::string(5, 'c')}});
}

// The entry counts from 0 while the tool's messages count from 1, so entry 2 is "member 3". An
// offset of 180 there lies past the directory but before B at 186, which makes it a wrong order
// and not an offset into the directory.
std::string WithOffset(size_t entry, uint32_t offset) {
  std::string lib = ThreeMembers();
  libbuilder::SetOffset(&lib, entry, offset);
  return lib;
}

FailureCase Damaged(const char* name, const char* reason, const std::string& bytes, const char* message) {
  // Fills in what the damaged rows share: sldlibadd, a good member file, and the demand that the
  // run stops before the header is written. Both the common words and the row's own message must
  // appear.
  return {name, reason, false, bytes, "x.sld", "slide", {}, {}, {"is damaged: ", message}, "", true};
}

// The tool's path arrives as "$0" and the library and member as "$@". The ignored signal passes
// through exec to the tool.
const std::vector<std::string> kIgnoredSigchld = {"/bin/sh", "-c", "trap '' CHLD; exec \"$0\" \"$@\""};
// bash counts this limit in units of 1024 bytes, so 20 is 20480. Ignoring XFSZ makes a write past
// the limit return an error; otherwise the signal would end the tool before it could report
// anything.
const std::vector<std::string> kFileSizeLimit = {"/bin/bash", "-c", "ulimit -f 20; trap '' XFSZ; exec \"$0\" \"$@\""};

// Sizes decide several rows. An empty library has 32 + 36 = 68 bytes, so 67 is too short. In
// DamagedNoTerminatingEntry two bytes are left after the second entry, too few for a third. In
// FailedWrites the old library has 10240 bytes and fits the limit of 20480, while the new one
// needs 10240 + 36 + 15000 = 25276.
const FailureCase kFailureCases[] = {
    {"MissingLibrary", "there is no library; the old messages say so", false, std::nullopt, "x.sld",
     "slide", {}, {}, {},
     "\nError during fstat call in filelength proc.\nOpening files ...\nCan not open slide library file!"},
    // Each failing helper program stops the run before the library is touched.
    {"CpFails", "the backup cannot be made", false, Library({{"OLD", "old member"}}), "new.sld", "slide",
     Fake("cp", "exit 1\n"), {}, {"Can not back up the library"}},
    {"CpKilled", "cp ends by a signal", false, Library({{"OLD", "old member"}}), "new.sld", "slide",
     Fake("cp", "kill -9 $$\n"), {}, {"ended abnormally"}},
    {"MvFails", "the new library cannot be moved into place", false, Library({{"OLD", "old member"}}),
     "new.sld", "slide", Fake("mv", "exit 1\n"), {}, {"Can not move the new library into place"}},
    {"MvRemovesTheTemporaryAndFails", "mv fails after removing what it was to move", false,
     Library({{"OLD", "old member"}}), "new.sld", "slide", Fake("mv", "rm -f \"$3\"; exit 1\n"), {},
     {"Can not move the new library into place"}},
    {"GzipFailsWithStatus2", "the drawing cannot be compressed", true, Library({{"OLD", "old member"}}),
     "new.dxs", "drawing", Fake("gzip", "exit 2\n"), {}, {"Can not compress"}},
    {"GzipFailsWithStatus1", "gzip's status 1 is a failure too", true, Library({{"OLD", "old member"}}),
     "new.dxs", "drawing", Fake("gzip", "exit 1\n"), {}, {"Can not compress"}},
    {"MissingPrograms", "cp is not on PATH: reported as not started", false, Library({}), "x.sld", "slide",
     [](Scratch& s) {
       // PATH is this one empty directory, so cp cannot be started at all, which has a message of
       // its own, apart from that for a cp that ran and failed.
       mkdir((s / "emptybin").c_str(), 0755);
       s.options().env["PATH"] = s / "emptybin";
     },
     {}, {"Can not run \"cp\""}},
    {"FailingCpUnderIgnoredSigchld", "a parent that ignores SIGCHLD must not hide a failing child",
     false, Library({{"X", "slide"}}), "y.sld", "slide", Fake("cp", "exit 1\n"), kIgnoredSigchld,
     {"Can not back up"}},
    // Damaged libraries are refused before anything is written.
    Damaged("DamagedEmptyFile", "an empty file is no library", "", "shorter than the 68 bytes"),
    Damaged("Damaged67Bytes", "one byte short of an empty library", Library({}).substr(0, 67),
            "shorter than the 68 bytes"),
    Damaged("DamagedNoTerminatingEntry", "the directory runs to the end of the file",
            Header() + Entry("A", 0) + Entry("B", 0) + "xx", "without a terminating entry"),
    Damaged("DamagedOffsetIntoTheDirectory", "a member starts inside the directory", WithOffset(0, 40),
            "member 1 (\"A\") starts at offset 40, inside the header or the directory"),
    Damaged("DamagedOffsetsThatGoDown", "a member starts before the one ahead of it", WithOffset(2, 180),
            "member 3 (\"C\") starts at offset 180, before the member ahead of it"),
    Damaged("DamagedOffsetBeyondTheEnd", "a member starts past the end of the file", WithOffset(2, 5000),
            "beyond the end of the file"),
    Damaged("DamagedBytesBeforeTheFirstMember", "a byte between the directory and the first member",
            WithOffset(0, 177), "belong to no member"),
    Damaged("DamagedJunkAfterAnEmptyDirectory", "bytes that no member names", Library({}) + "junk",
            "no member names them"),
    // Members that cannot be read whole stop the run.
    {"MemberMissing", "the member file is not there", false, Library({{"A", "aaaa"}}), "missing.sld",
     std::nullopt, {}, {}, {"Can not read the member file"}},
    {"MemberIsADirectory", "the member is a directory", false, Library({{"A", "aaaa"}}), "adir.sld",
     std::nullopt, [](Scratch& s) { mkdir((s / "adir.sld").c_str(), 0755); }, {},
     {"Can not read the member file"}},
    {"EmptyMemberName", "a slide named .sld gives no member name", false, Library({{"ARROW", "aaaa"}}),
     ".sld", "slide", {}, {}, {"gives an empty member name"}},
    {"DuplicateMemberName", "the library holds the name already", false, Library({{"ARROW", "aaaa"}}),
     "arrow.sld", "slide", {}, {}, {"already holds a member named ARROW"}},
    // The offsets are 32-bit: a result past 2^31 - 1 bytes is refused before any data is copied.
    {"ResultTooLargeForTheOffsets", "a sparse member just below 2 GiB, measured and never read", false,
     Library({}), "huge.sld", std::nullopt,
     [](Scratch& s) {
       int fd = open((s / "huge.sld").c_str(), O_CREAT | O_WRONLY, 0644);
       ASSERT_GE(fd, 0);
       // Sets the length without writing data, so the file takes almost no space. The member
       // alone, 2147483597 bytes, is under the limit; with 68 bytes of library and 36 for its
       // entry the result is 2147483701, which is 54 too many.
       ASSERT_EQ(ftruncate(fd, 0x7FFFFFFF - 50), 0);
       close(fd);
     },
     {}, {"larger than 2147483647 bytes"}, "", true},
    // Under a 20 KiB limit the 10 KiB backup fits, the new library of 25 KiB does not.
    {"FailedWrites", "a file-size limit makes the writes of the new library fail", false,
     Library({{"BIG", std::string(10240 - 104, 'q')}}), "x.sld", Slide(4, 15000), {}, kFileSizeLimit,
     {"Can not write the temporary file"}},
};

class AppendFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AppendFailure, LeavesTheLibraryAsItWas) {
  const FailureCase& c = GetParam();
  Scratch s;
  const std::string lib = c.block ? "lib.dxl" : "lib.slb";
  if (c.library) WriteFile(s / lib, *c.library);
  if (c.member_bytes) WriteFile(s / c.member, *c.member_bytes);
  if (c.prepare) c.prepare(s);
  // An ASSERT that fails inside prepare returns from that function alone, so the test has to stop
  // here itself.
  ASSERT_FALSE(HasFatalFailure());
  // An empty launcher leaves the tool's own path first, and the tool is run directly.
  std::vector<std::string> argv = c.launcher;
  argv.insert(argv.end(), {c.block ? korvane_paths::kBlklibadd : korvane_paths::kSldlibadd, lib, c.member});
  RunResult r = s.Run(argv);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 2) << r.out;
  for (const std::string& message : c.messages)
    EXPECT_NE(r.out.find(message), std::string::npos) << "missing \"" << message << "\" in:\n" << r.out;
  if (!c.output_ends_with.empty()) {
    // Checked first because the subtraction below would wrap around on a shorter output.
    ASSERT_GE(r.out.size(), c.output_ends_with.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - c.output_ends_with.size()), c.output_ends_with);
  }
  if (c.refused_before_writing) {
    EXPECT_EQ(r.out.find("Writing header"), std::string::npos) << r.out;
  }
  if (c.library) {
    EXPECT_EQ(ReadFile(s / lib), *c.library);
  } else {
    // A run on a missing library must not create one.
    EXPECT_FALSE(testutil::Exists(s / lib));
  }
  EXPECT_TRUE(s.Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, AppendFailure, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           // The row's name replaces the index, as in
                           // Table/AppendFailure.LeavesTheLibraryAsItWas/CpFails.
                           return std::string(info.param.name);
                         });

// The directory changes between the check and the procedure's own read of it: cp, which runs
// in between, rewrites it in place before it makes the backup. Either way the run stops.
TEST(Append, ADirectoryThatChangesAfterTheCheckIsRefused) {
  struct Change {
    const char* what;
    size_t at;
    std::string bytes;
  };
  // Entry 3, the ending one, lies at 32 + 3 * 36 = 140. Overwriting it leaves the directory
  // without its end, so a reader would go on into the data. Entry 2 lies at 104, and a NUL as the
  // first byte of its name makes it the end, so C drops out of the directory.
  const Change changes[] = {
      {"the terminating entry becomes a fourth member", 140, Entry("D", 206)},
      {"the third entry becomes the terminating one", 104, std::string(1, '\0')},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    Scratch s;
    WriteFile(s / "lib.slb", ThreeMembers());
    WriteFile(s / "new.sld", "slide");
    WriteFile(s / "patch", c.bytes);
    // cp is called as: cp --remove-destination --no-target-directory -- LIBRARY BACKUP
    s.FakeProgram("cp", "dd if=\"" + (s / "patch") + "\" of=\"$4\" bs=1 seek=" + std::to_string(c.at) +
                            " conv=notrunc status=none && exec /bin/cp \"$@\"\n");
    std::string changed = ThreeMembers();
    changed.replace(c.at, c.bytes.size(), c.bytes);
    RunResult r = s.Sld({"lib.slb", "new.sld"});
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find("\nThe library \"lib.slb\" changed while it was read. It was not changed."),
              std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(s / "lib.slb"), changed) << "the library is as cp left it";
    EXPECT_EQ(ReadFile(s / "lib.bak"), changed);
    EXPECT_TRUE(s.Leftovers().empty());
  }
}

// --- Safety of the replacement -----------------------------------------------------------

TEST(AppendSafety, TemporaryFileLiesBesideTheLibraryNotInHome) {
  Scratch s;
  mkdir((s / "libs").c_str(), 0755);
  WriteFile(s / "libs/lib.slb", Library({}));
  WriteFile(s / "x.sld", "slide");
  // The temporary file is created beside the library; seeing its name there proves it.
  // mv is called as: mv -f -- TEMP LIBRARY; the fake one records TEMP's directory first.
  s.FakeProgram("mv", "dirname \"$3\" > \"" + (s / "seen") + "\"; exec /bin/mv \"$@\"\n");
  // HOME names a directory that does not exist, so a tool that needed it for its temporary file
  // would fail here.
  s.options().env["HOME"] = "/nonexistent/home";
  RunResult r = s.Sld({"libs/lib.slb", "x.sld"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The path that mv receives is absolute with links resolved, and the scratch directory may
  // itself be reached through a link, so the expected path is resolved the same way.
  char* resolved = realpath((s / "libs").c_str(), nullptr);
  const std::string real_libs = resolved ? resolved : "";
  free(resolved);
  EXPECT_EQ(ReadFile(s / "seen"), real_libs + "\n");
  // The exact list also shows that the temporary file is gone and that the backup lies beside the
  // library.
  EXPECT_EQ(testutil::ListDir(s / "libs"), (std::vector<std::string>{"lib.bak", "lib.slb"}));
}

TEST(AppendSafety, PathsBeginningWithADashAreNeverOptions) {
  Scratch s;
  // cp, mv and gzip would read such names as options unless the tool puts "--" before them or
  // changes the path.
  WriteFile(s / "-lib.dxl", Library({}));
  WriteFile(s / "-d.dxs", "drawing");
  RunResult r = s.Blk({"-lib.dxl", "-d.dxs"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(testutil::Exists(s / "-lib.bak"));
  EXPECT_TRUE(testutil::Exists(s / "-d.dxs.gz"));
  EXPECT_EQ(Members(ReadFile(s / "-lib.dxl"))[0].name, "-D");
}

TEST(AppendSafety, PermissionsAndSymbolicLinksAreKept) {
  Scratch s;
  mkdir((s / "real").c_str(), 0755);
  WriteFile(s / "real/lib.slb", Library({}));
  // The new library is a new file moved into place, so the old mode has to be carried over to it.
  ASSERT_EQ(chmod((s / "real/lib.slb").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real/lib.slb", (s / "link.slb").c_str()), 0);
  WriteFile(s / "x.sld", "slide");
  ASSERT_EQ(s.Sld({"link.slb", "x.sld"}).exit_code, 0);
  struct stat st;
  // lstat looks at the link itself. Moving the new file onto the name that was given would have
  // put a plain file in the link's place.
  ASSERT_EQ(lstat((s / "link.slb").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat((s / "real/lib.slb").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Members(ReadFile(s / "real/lib.slb")).size(), 1u);
  // Neither the temporary file nor a backup is left beside the real library.
  EXPECT_TRUE(testutil::ListDir(s / "real") == std::vector<std::string>{"lib.slb"});
}

TEST(AppendSafety, ConcurrentRunsAllLand) {
  Scratch s;
  WriteFile(s / "lib.slb", Library({}));
  // Each run writes a whole new library from the one it read, so two runs that read the same state
  // would lose one of the members. All eight are found only if the runs take turns.
  const int kRuns = 8;
  for (int i = 0; i < kRuns; ++i) WriteFile(s / ("m" + std::to_string(i) + ".sld"), Slide(i, 500));
  // Sized before the threads start, so each one writes its own element and the vector never moves.
  std::vector<RunResult> results(kRuns);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i)
    threads.emplace_back([&, i] { results[i] = s.Sld({"lib.slb", "m" + std::to_string(i) + ".sld"}); });
  for (auto& t : threads) t.join();
  for (const RunResult& r : results) EXPECT_EQ(r.exit_code, 0) << r.out;
  std::vector<Member> members = Members(ReadFile(s / "lib.slb"));
  ASSERT_EQ(members.size(), (size_t)kRuns);
  for (int i = 0; i < kRuns; ++i) {
    // The order in which the runs land is not fixed, so members are found by name. Comparing the
    // bytes catches a name paired with another run's slide.
    bool found = false;
    for (const Member& m : members)
      if (m.name == "M" + std::to_string(i)) found = m.bytes == Slide(i, 500);
    EXPECT_TRUE(found) << "M" << i;
  }
  EXPECT_TRUE(s.Leftovers().empty());
}

// --- Real libraries made by other programs -----------------------------------------------

TEST(RealLibraries, AppendKeepsEveryOldMemberByteForByte) {
  std::vector<std::string> libraries = {testutil::ExamplesDir() + "/velisp-mylib.slb"};
  // An empty result means that the file is not there, and the test then goes on with the bundled
  // library alone.
  const std::string unlicensed = testutil::RealDataFile(testutil::kUnlicensedLibrary);
  if (!unlicensed.empty()) libraries.push_back(unlicensed);
  for (const std::string& source : libraries) {
    SCOPED_TRACE(source);
    Scratch s;
    const std::string before = ReadFile(source);
    WriteFile(s / "lib.slb", before);
    // The second slide is added to a library that the tool itself has just written.
    for (const char* slide : {"velisp-slide_kz.sld", "velisp-slide_dn.sld"}) {
      WriteFile(s / slide, ReadFile(testutil::ExamplesDir() + "/" + slide));
      RunResult r = s.Sld({"lib.slb", slide});
      ASSERT_EQ(r.exit_code, 0) << r.out;
    }
    std::vector<Member> old_members = Members(before);
    std::vector<Member> members = Members(ReadFile(s / "lib.slb"));
    ASSERT_EQ(members.size(), old_members.size() + 2);
    // Old members keep their places at the front, so the same index is compared in both lists.
    for (size_t i = 0; i < old_members.size(); ++i) {
      EXPECT_EQ(members[i].name, old_members[i].name);
      EXPECT_EQ(members[i].bytes, old_members[i].bytes);
    }
    EXPECT_EQ(members.back().name, "VELISP-SLIDE_DN");
    EXPECT_EQ(members.back().bytes, ReadFile(testutil::ExamplesDir() + "/velisp-slide_dn.sld"));
  }
  // Comes after the checks, so the bundled library is still tested; a failure found there outranks
  // the skip in the result.
  if (libraries.size() == 1)
    GTEST_SKIP() << testutil::kUnlicensedLibrary << " is not in " << testutil::RealDataDir();
}

}  // namespace
