// sldlibadd and blklibadd as a user runs them: real cp, mv and gzip in scratch directories,
// with faults produced for real (failing programs on a test PATH, damaged libraries, a
// file-size limit, concurrent runs). Results are checked with a reader written here, apart
// from the programs' own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testutil.h"

namespace {

using testutil::ReadFile;
using testutil::RunOptions;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

// The 28 counts the text up to and including \x1A, so the literal's own terminator is left out.
// Four NULs then bring the header to the 32 bytes after which the directory begins.
const std::string kHeader = std::string("AutoCAD Slide Library 1.0\r\n\x1A", 28) + std::string(4, '\0');

// Builds the number by shifts, so the result does not depend on the byte order of the machine
// running the test. LE32(104) gives the bytes 68 00 00 00 in hex.
std::string LE32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char((v >> (8 * i)) & 0xFF);
  return s;
}
// Works from the highest byte down, shifting earlier bytes left. The cast to unsigned char
// matters: a plain char of 0x80 or more could be negative, and its sign bits would overwrite the
// bytes already gathered. The caller must make sure that four bytes exist at the position.
uint32_t ReadLE32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | (unsigned char)s[at + i];
  return v;
}

// One directory entry is 36 bytes: a 32-byte name field filled up with NULs, then the offset. A
// name of 32 characters or more fills the field and leaves no NUL in it, which the tests use to
// imitate libraries from other programs.
std::string Entry(const std::string& name, uint32_t offset) {
  std::string e = name.substr(0, 32);
  e.resize(32, '\0');
  return e + LE32(offset);
}

struct Member {
  std::string name;
  std::string bytes;
};

// A well-formed library of the given members, with any 32-byte header.
std::string MakeLibrary(const std::vector<Member>& members, const std::string& header = kHeader) {
  std::string dir, data;
  // The directory has one entry more than there are members, because the all-zero entry ends it.
  // Data therefore starts at 68 in an empty library, at 104 with one member and at 176 with three.
  uint32_t offset = 32 + 36 * (members.size() + 1);
  for (const Member& m : members) {
    dir += Entry(m.name, offset);
    data += m.bytes;
    offset += m.bytes.size();
  }
  return header + dir + std::string(36, '\0') + data;
}

// Parses a library the way a reader of the format does, failing the test on any damage.
std::vector<Member> ParseLibrary(const std::string& lib) {
  std::vector<Member> members;
  std::vector<uint32_t> offsets;
  EXPECT_GE(lib.size(), 68u);
  size_t at = 32;
  // Stops at the first entry whose name begins with NUL, or when fewer than 36 bytes are left, so
  // a directory that never ends cannot lead the loop past the file.
  while (at + 36 <= lib.size() && lib[at] != '\0') {
    // The length is bounded by 32 because a name that fills its field has no NUL, and the scan
    // would otherwise run on into the offset bytes.
    members.push_back({std::string(lib.c_str() + at, strnlen(lib.c_str() + at, 32)), ""});
    offsets.push_back(ReadLE32(lib, at + 32));
    at += 36;
  }
  EXPECT_EQ(lib.substr(at, 36), std::string(36, '\0')) << "terminating entry";
  // The position where the next member has to start. It begins just after the terminating entry
  // and moves to the end of each member in turn, so gaps and overlaps both show up as a mismatch.
  size_t expect = at + 36;
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(offsets[i], expect) << "member " << i << " is not contiguous";
    // The format stores no lengths: a member ends where the next one begins, and the last ends
    // with the file. Offsets 176, 186 and 206 in a file of 211 bytes give members of 10, 20 and 5
    // bytes.
    size_t end = i + 1 < members.size() ? offsets[i + 1] : lib.size();
    // Tested before the bytes are cut out, since an end below its start would wrap to a huge
    // unsigned length. The empty result then also fails the member counts that callers check.
    if (offsets[i] > lib.size() || end > lib.size() || end < offsets[i]) {
      ADD_FAILURE() << "bad offsets";
      return {};
    }
    members[i].bytes = lib.substr(offsets[i], end - offsets[i]);
    expect = end;
  }
  return members;
}

// Makes slide-like bytes of exactly n: a 17-byte signature, then letters whose starting point
// depends on the seed. Slides with seeds 0 to 25 of the same length therefore differ once n is
// over 17, so a mix-up between members is visible.
std::string Slide(int seed, size_t n) {
  std::string s = "AutoCAD Slide\r\n\x1A";
  // Added separately because building a string from a literal stops at its first NUL.
  s.push_back('\0');
  while (s.size() < n) s.push_back(char('a' + (seed + s.size()) % 26));
  return s.substr(0, n);
}

// The scratch directory of one run, with the programs' environment.
class Scratch {
 public:
  // Runs start inside the scratch directory, so the tests can pass bare file names. HOME points to
  // an empty directory within it, which lets Leftovers treat whatever appears there as a file left
  // behind.
  Scratch() {
    options_.cwd = dir_.path();
    options_.env["HOME"] = dir_ / "home";
    mkdir((dir_ / "home").c_str(), 0700);
  }
  std::string operator/(const std::string& name) const { return dir_ / name; }
  const std::string& path() const { return dir_.path(); }
  RunOptions& options() { return options_; }

  // Puts programs that fail (or are missing) ahead of the real ones on PATH.
  void FakeProgram(const std::string& name, const std::string& body) {
    // The result is ignored on purpose of repeated calls: a second fake program in the same
    // Scratch finds the directory already there.
    mkdir((dir_ / "fakebin").c_str(), 0755);
    testutil::WriteScript(dir_ / ("fakebin/" + name), body);
    // The usual directories stay behind the fake one, so only the named program is replaced and
    // the others still run for real.
    options_.env["PATH"] = (dir_ / "fakebin") + ":/usr/bin:/bin";
  }
  RunResult Sld(const std::vector<std::string>& args) { return Tool(SLDLIBADD, args); }
  RunResult Blk(const std::vector<std::string>& args) { return Tool(BLKLIBADD, args); }
  // Puts the program in front of its arguments and runs it with this Scratch's directory and
  // environment. Changes made through options() or FakeProgram therefore affect later runs only.
  RunResult Tool(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return testutil::Run(argv, options_);
  }
  // Files other than the library, its backup and the inputs: temporary files left behind.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> left;
    // In the scratch directory only names with this mark count, because libraries, backups and
    // inputs lie there too. In home every name counts.
    for (const std::string& name : testutil::ListDir(dir_.path()))
      if (name.find("tl2mp~") != std::string::npos) left.push_back(name);
    for (const std::string& name : testutil::ListDir(dir_ / "home")) left.push_back(name);
    return left;
  }

 private:
  TempDir dir_;
  RunOptions options_;
};

// The usage test compares this text exactly, so each space and line break in it is part of the
// check.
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

// Checks a run that started properly and then failed: status 2, as against 1 for wrong usage. A
// normal exit is tested separately, so a program killed by a signal cannot pass. The message is
// looked for anywhere in the output, which leaves the banner and progress lines out of the
// comparison.
void ExpectFailedRun(const RunResult& r, const std::string& message) {
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_NE(r.out.find(message), std::string::npos) << "missing \"" << message << "\" in:\n"
                                                     << r.out;
}

// --- Libraries byte for byte -------------------------------------------------------------

TEST(Append, EmptyLibraryGetsItsFirstSlideAt104) {
  Scratch s;
  WriteFile(s / "lib.slb", MakeLibrary({}));
  const std::string slide = Slide(1, 300);
  WriteFile(s / "arrow.sld", slide);
  RunResult r = s.Sld({"lib.slb", "arrow.sld"});
  EXPECT_TRUE(r.exited && r.exit_code == 0) << r.out;
  // The empty library has its terminating entry at 32 and ends at 68. The new entry takes 36
  // bytes, so the terminator moves to 68 and the slide starts at 104.
  EXPECT_EQ(ReadFile(s / "lib.slb"), kHeader + Entry("ARROW", 104) + std::string(36, '\0') + slide);
  // The backup takes the library's name with .bak in place of the extension and holds the bytes
  // from before the run.
  EXPECT_EQ(ReadFile(s / "lib.bak"), MakeLibrary({}));
  EXPECT_TRUE(s.Leftovers().empty());
}

TEST(Append, OldOffsetsMove36AndTheNewMemberLandsAtTheOldLength) {
  Scratch s;
  // Any 32 bytes at the start are replaced by the standard header; 40-character and exactly
  // 32-character names written by another program are cut to 31.
  const std::string other_header(32, 'Z');
  const std::string long_name(40, 'L');
  const std::string name32(32, 'M');
  // With three members the data starts at 176, so the offsets are 176, 186 and 206 and the whole
  // file is 207 bytes long.
  std::vector<Member> old = {{"A", std::string(10, 'a')}, {long_name, std::string(20, 'b')},
                             {name32, "c"}};
  const std::string before = MakeLibrary(old, other_header);
  WriteFile(s / "lib.slb", before);
  const std::string slide = Slide(2, 77);
  WriteFile(s / "New.Slide.sld", slide);
  RunResult r = s.Sld({"lib.slb", "New.Slide.sld"});
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.out;
  const std::string after = ReadFile(s / "lib.slb");
  // The file grows by one directory entry and the slide itself: 207 + 36 + 77 = 320.
  EXPECT_EQ(after.size(), before.size() + 36 + slide.size());
  EXPECT_EQ(after.substr(0, 32), kHeader);
  // Within entry i the offset follows the 32-byte name, hence the second 32. The added entry
  // pushes all data back by 36, so the first offset goes from 176 to 212.
  for (size_t i = 0; i < old.size(); ++i)
    EXPECT_EQ(ReadLE32(after, 32 + 36 * i + 32), ReadLE32(before, 32 + 36 * i + 32) + 36);
  // The new entry is the fourth, index 3. Its data follows the old data, which now ends 36 bytes
  // later than before: 207 + 36 = 243.
  EXPECT_EQ(ReadLE32(after, 32 + 36 * 3 + 32), before.size() + 36);
  std::vector<Member> members = ParseLibrary(after);
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0].name, "A");
  // A name of 31 characters leaves room for a NUL in the 32-byte field, so a reader that expects a
  // terminated string can use it.
  EXPECT_EQ(members[1].name, std::string(31, 'L'));
  EXPECT_EQ(members[2].name, std::string(31, 'M'));
  // Only the last extension is dropped and the rest is turned to upper case; the inner dot stays
  // part of the name.
  EXPECT_EQ(members[3].name, "NEW.SLIDE");
  EXPECT_EQ(members[1].bytes, old[1].bytes);
  EXPECT_EQ(members[3].bytes, slide);
}

TEST(Append, LongMemberNameIsCutTo31) {
  Scratch s;
  WriteFile(s / "lib.slb", MakeLibrary({}));
  WriteFile(s / "abcdefghijklmnopqrstuvwxyz0123456789.sld", Slide(3, 40));
  RunResult r = s.Sld({"lib.slb", "abcdefghijklmnopqrstuvwxyz0123456789.sld"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string lib = ReadFile(s / "lib.slb");
  // The file name has 36 characters before its extension: 26 letters and 10 digits. The first 31
  // are kept, which is the alphabet and 01234, and the comparison of the full field also checks
  // the NUL in its last byte.
  EXPECT_EQ(lib.substr(32, 32), std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234") + '\0');
}

TEST(Append, BlockMemberHasItsPrefixAndTheGzipLeftInPlace) {
  Scratch s;
  WriteFile(s / "lib.dxl", MakeLibrary({}));
  std::string drawing;
  for (int i = 0; i < 400; ++i) drawing += "LINE " + std::to_string(i * 7919 % 1000) + "\n";
  WriteFile(s / "Valve.dxs", drawing);
  RunResult r = s.Blk({"lib.dxl", "Valve.dxs"});
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.out;
  // gzip replaces its input by a file with .gz added. The run leaves that result in place, so the
  // test can compare the library member with it.
  EXPECT_FALSE(testutil::Exists(s / "Valve.dxs"));
  const std::string gz = ReadFile(s / "Valve.dxs.gz");
  const std::string lib = ReadFile(s / "lib.dxl");
  std::vector<Member> members = ParseLibrary(lib);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].name, "VALVE");
  // Eight bytes come before the compressed data: its length, then the tag. Read as a little-endian
  // number, the bytes F8 F8 F9 F9 are f9f9f8f8, the value the program prints for the tag.
  EXPECT_EQ(members[0].bytes, LE32(gz.size()) + "\xF8\xF8\xF9\xF9" + gz);
  // 104 is where the data of a one-member library begins, and 8 is the size of the prefix.
  EXPECT_EQ(lib.size(), 104 + 8 + gz.size());
  // The compressed data is a complete gzip file of the drawing.
  WriteFile(s / "check.gz", gz);
  RunResult unz = testutil::Run({"gzip", "-dc", s / "check.gz"});
  EXPECT_EQ(unz.out, drawing);
}

// --- Messages ----------------------------------------------------------------------------

TEST(Append, TwoMemberBlockRunPrintsEveryMessageInOrder) {
  Scratch s;
  WriteFile(s / "lib.dxl", MakeLibrary({{"A", "aaaa"}, {"B", "bbbbbb"}}));
  WriteFile(s / "d.dxs", "drawing\n");
  RunResult r = s.Blk({"lib.dxl", "d.dxs"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The whole output is compared rather than searched, so a missing, extra or reordered message
  // fails. The two old members are there to produce one copying line each, in directory order.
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

TEST(Append, UsageErrorsExitWith1AndTouchNothing) {
  Scratch s;
  WriteFile(s / "lib.dxl", MakeLibrary({}));
  // Both files exist, so a refusal can only come from the name. This one shows that the extension
  // test minds upper and lower case; the next contains .dxs but does not end with it.
  WriteFile(s / "DRAWING.DXS", "x");
  WriteFile(s / "a.dxs.gz", "x");
  struct Case {
    // Chooses the program: blklibadd when true, sldlibadd when false.
    bool block;
    std::vector<std::string> args;
    // An empty text means that only the exit status is checked, because the output is not fixed
    // for that case.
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
    // Matters most for the over-long names: a run ended by a signal would have no exit status of
    // its own.
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out);
    }
  }
  // Looked at once after all the cases: the library is unchanged, the drawing was not compressed
  // away and no backup was made.
  EXPECT_EQ(ReadFile(s / "lib.dxl"), MakeLibrary({}));
  EXPECT_TRUE(testutil::Exists(s / "DRAWING.DXS"));
  EXPECT_FALSE(testutil::Exists(s / "lib.bak"));
}

TEST(Append, ArgumentsAfterTheSecondAreIgnored) {
  Scratch s;
  WriteFile(s / "lib.slb", MakeLibrary({}));
  WriteFile(s / "x.sld", "slide");
  // The run must neither refuse the surplus words nor take them as further slides, so the library
  // ends up with one member.
  EXPECT_EQ(s.Sld({"lib.slb", "x.sld", "extra", "more"}).exit_code, 0);
  EXPECT_EQ(ParseLibrary(ReadFile(s / "lib.slb")).size(), 1u);
}

// --- Failures leave the library as it was ------------------------------------------------

TEST(AppendFailure, MissingLibraryPrintsTheOldMessagesAndExits2) {
  Scratch s;
  WriteFile(s / "x.sld", "slide");
  RunResult r = s.Sld({"nolib.slb", "x.sld"});
  EXPECT_EQ(r.exit_code, 2);
  // Only the end of the output is compared. The first line shows that measuring the library fails
  // without stopping the run, which ends when the open fails.
  const std::string tail =
      "\nError during fstat call in filelength proc."
      "\nOpening files ..."
      "\nCan not open slide library file!";
  // Without this check a short output would make the subtraction below wrap around, and substr
  // would throw instead of giving a readable failure.
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  // The failed open must not have created an empty library under the wrong name.
  EXPECT_FALSE(testutil::Exists(s / "nolib.slb"));
  EXPECT_TRUE(s.Leftovers().empty());
}

// Each failing helper program stops the run before the library is touched.
TEST(AppendFailure, FailingCpMvOrGzipLeaveTheLibraryAsItWas) {
  struct Case {
    const char* program;
    // The shell script that stands in for the program. One cp kills itself, so it leaves a signal
    // and no exit status. One mv deletes its third argument, the temporary file, before failing,
    // so the cleanup has to cope with a file that is already gone.
    const char* body;
    bool block;
    const char* message;
  } cases[] = {
      {"cp", "exit 1\n", false, "Can not back up the library"},
      {"cp", "kill -9 $$\n", false, "ended abnormally"},
      {"mv", "exit 1\n", false, "Can not move the new library into place"},
      {"mv", "rm -f \"$3\"; exit 1\n", false, "Can not move the new library into place"},
      {"gzip", "exit 2\n", true, "Can not compress"},
      {"gzip", "exit 1\n", true, "Can not compress"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ": " + c.body);
    // Every case gets its own directory, so a fake program or a backup from one case cannot affect
    // the next.
    Scratch s;
    const std::string lib = c.block ? "lib.dxl" : "lib.slb";
    const std::string before = MakeLibrary({{"OLD", "old member"}});
    WriteFile(s / lib, before);
    WriteFile(s / "new.dxs", "drawing");
    WriteFile(s / "new.sld", "slide");
    s.FakeProgram(c.program, c.body);
    RunResult r = c.block ? s.Blk({lib, "new.dxs"}) : s.Sld({lib, "new.sld"});
    ExpectFailedRun(r, c.message);
    EXPECT_EQ(ReadFile(s / lib), before);
    EXPECT_TRUE(s.Leftovers().empty());
  }
}

TEST(AppendFailure, MissingProgramsAreReportedAsNotStarted) {
  Scratch s;
  const std::string before = MakeLibrary({});
  WriteFile(s / "lib.slb", before);
  WriteFile(s / "x.sld", "slide");
  mkdir((s / "emptybin").c_str(), 0755);
  // The whole PATH is one empty directory, so the program cannot be started at all. That has to be
  // told apart from a cp that starts and fails, which has a message of its own. sldlibadd needs cp
  // first, so cp is the name reported.
  s.options().env["PATH"] = s / "emptybin";
  RunResult r = s.Sld({"lib.slb", "x.sld"});
  ExpectFailedRun(r, "Can not run \"cp\"");
  EXPECT_EQ(ReadFile(s / "lib.slb"), before);
}

// A parent that ignores SIGCHLD must not hide the children's statuses.
TEST(AppendFailure, IgnoredSigchldInTheParentStillGivesStatuses) {
  Scratch s;
  WriteFile(s / "lib.slb", MakeLibrary({}));
  WriteFile(s / "x.sld", "slide");
  // The word after the script becomes $0, so the shell replaces itself with sldlibadd. An ignored
  // signal stays ignored across exec. With SIGCHLD ignored the system discards the status of
  // finished children and waiting for them fails, unless the program first restores the default
  // handling.
  RunResult ok = testutil::Run({"/bin/sh", "-c", "trap '' CHLD; exec \"$0\" lib.slb x.sld", SLDLIBADD},
                     s.options());
  EXPECT_EQ(ok.exit_code, 0) << ok.out;
  EXPECT_EQ(ParseLibrary(ReadFile(s / "lib.slb")).size(), 1u);

  // The first run shows that success is not taken for failure; this one shows that a real failure
  // is not lost either.
  s.FakeProgram("cp", "exit 1\n");
  const std::string before = ReadFile(s / "lib.slb");
  WriteFile(s / "y.sld", "slide");
  RunResult bad = testutil::Run({"/bin/sh", "-c", "trap '' CHLD; exec \"$0\" lib.slb y.sld", SLDLIBADD},
                      s.options());
  ExpectFailedRun(bad, "Can not back up");
  EXPECT_EQ(ReadFile(s / "lib.slb"), before);
}

TEST(AppendFailure, DamagedLibrariesAreRefusedBeforeAnythingIsWritten) {
  // Members A, B and C start at 176, 186 and 206.
  const std::string good = MakeLibrary(
      {{"A", std::string(10, 'a')}, {"B", std::string(20, 'b')}, {"C", std::string(5, 'c')}});
  // Gives a copy of the good library with one offset overwritten, so each case has a single fault.
  // Entry 2 has its offset at 32 + 72 + 32 = 136.
  auto with_offset = [&](int entry, uint32_t offset) {
    std::string lib = good;
    lib.replace(32 + 36 * entry + 32, 4, LE32(offset));
    return lib;
  };
  // The good library is 211 bytes long, which makes each bad offset wrong in one way: 40 lies
  // below 176, 180 lies before B at 186, 5000 lies past the end, and 177 leaves byte 176 without
  // an owner. The case with two entries and no terminator has 106 bytes, so it passes the length
  // check and fails on the directory.
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty file", "", "shorter than the 68 bytes"},
      {"67 bytes", MakeLibrary({}).substr(0, 67), "shorter than the 68 bytes"},
      {"no terminating entry", kHeader + Entry("A", 0) + Entry("B", 0) + "xx",
       "without a terminating entry"},
      {"offset into the directory", with_offset(0, 40), "inside the header or the directory"},
      {"offsets that go down", with_offset(2, 180), "before the member ahead of it"},
      {"offset beyond the end", with_offset(2, 5000), "beyond the end of the file"},
      {"bytes before the first member", with_offset(0, 177), "belong to no member"},
      {"junk after an empty directory", MakeLibrary({}) + "junk", "no member names them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch s;
    WriteFile(s / "lib.slb", c.bytes);
    WriteFile(s / "x.sld", "slide");
    RunResult r = s.Sld({"lib.slb", "x.sld"});
    ExpectFailedRun(r, "is damaged: ");
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    // The message that opens the writing stage must be absent, which shows that the whole
    // directory is checked first.
    EXPECT_EQ(r.out.find("Writing header"), std::string::npos);
    EXPECT_EQ(ReadFile(s / "lib.slb"), c.bytes);
    EXPECT_TRUE(s.Leftovers().empty());
  }
}

TEST(AppendFailure, MembersThatCannotBeReadWholeStopTheRun) {
  Scratch s;
  const std::string before = MakeLibrary({{"A", "aaaa"}});
  WriteFile(s / "lib.slb", before);
  // A directory can be opened for reading, but reading from it fails. It covers a member that
  // passes the open and fails later, where the missing file fails at once.
  mkdir((s / "adir.sld").c_str(), 0755);
  for (const char* member : {"missing.sld", "adir.sld"}) {
    SCOPED_TRACE(member);
    RunResult r = s.Sld({"lib.slb", member});
    ExpectFailedRun(r, "Can not read the member file");
    EXPECT_EQ(ReadFile(s / "lib.slb"), before);
    EXPECT_TRUE(s.Leftovers().empty());
  }
}

TEST(AppendFailure, EmptyAndDuplicateNamesAreRefused) {
  Scratch s;
  const std::string before = MakeLibrary({{"ARROW", "aaaa"}});
  WriteFile(s / "lib.slb", before);
  WriteFile(s / ".sld", "slide");
  WriteFile(s / "arrow.sld", "slide");
  // Taking the extension off .sld leaves nothing to use as a name.
  ExpectFailedRun(s.Sld({"lib.slb", ".sld"}), "gives an empty member name");
  // The names are compared after the change to upper case, so arrow.sld collides with the stored
  // ARROW.
  ExpectFailedRun(s.Sld({"lib.slb", "arrow.sld"}), "already holds a member named ARROW");
  EXPECT_EQ(ReadFile(s / "lib.slb"), before);
  EXPECT_TRUE(s.Leftovers().empty());
}

// The offsets are 32-bit: a result past 2^31 - 1 bytes is refused before any data is copied.
TEST(AppendFailure, ResultTooLargeForTheOffsetsIsRefused) {
  Scratch s;
  const std::string before = MakeLibrary({});
  WriteFile(s / "lib.slb", before);
  {
    // A sparse member just below 2 GiB: measured, never read.
    int fd = open((s / "huge.sld").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // The member alone, 2147483597 bytes, is still within the limit. Adding the 104 bytes of
    // header and directory gives 2147483701, so only a check on the size of the result can refuse
    // it.
    ASSERT_EQ(ftruncate(fd, 0x7FFFFFFF - 50), 0);
    close(fd);
  }
  RunResult r = s.Sld({"lib.slb", "huge.sld"});
  ExpectFailedRun(r, "larger than 2147483647 bytes");
  EXPECT_EQ(r.out.find("Writing header"), std::string::npos);
  EXPECT_EQ(ReadFile(s / "lib.slb"), before);
  EXPECT_TRUE(s.Leftovers().empty());
}

// A file-size limit makes the writes of the new library fail; the old one stays whole.
TEST(AppendFailure, FailedWritesStopTheRun) {
  Scratch s;
  // Under a 20 KiB limit the 10 KiB backup fits, the new library of 25 KiB does not.
  const std::string before = MakeLibrary({{"BIG", std::string(10240 - 104, 'q')}});
  WriteFile(s / "lib.slb", before);
  WriteFile(s / "x.sld", Slide(4, 15000));
  // bash counts this limit in units of 1024 bytes, while other shells may use 512. SIGXFSZ is
  // ignored because its default action would kill the program; ignored, it lets the write fail
  // with an error that the program can report.
  RunResult r = testutil::Run({"/bin/bash", "-c", "ulimit -f 20; trap '' XFSZ; exec \"$0\" lib.slb x.sld",
                     SLDLIBADD},
                    s.options());
  ExpectFailedRun(r, "Can not write the temporary file");
  EXPECT_EQ(ReadFile(s / "lib.slb"), before);
  EXPECT_TRUE(s.Leftovers().empty());
}

// --- Safety of the replacement -----------------------------------------------------------

TEST(AppendSafety, TemporaryFileLiesBesideTheLibraryNotInHome) {
  Scratch s;
  mkdir((s / "libs").c_str(), 0755);
  WriteFile(s / "libs/lib.slb", MakeLibrary({}));
  WriteFile(s / "x.sld", "slide");
  // The temporary file is created beside the library; seeing its name there proves it.
  // mv is called as: mv -f -- TEMP LIBRARY; the fake one records TEMP's directory first.
  s.FakeProgram("mv", "dirname \"$3\" > \"" + (s / "seen") + "\"; exec /bin/mv \"$@\"\n");
  // A HOME that does not exist would make the run fail if anything had to be created there.
  s.options().env["HOME"] = "/nonexistent/home";
  RunResult r = s.Sld({"libs/lib.slb", "x.sld"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The scratch path may itself contain symbolic links. The program hands mv a resolved path, so
  // the expected directory is resolved in the same way before the comparison.
  char* resolved = realpath((s / "libs").c_str(), nullptr);
  const std::string real_libs = resolved ? resolved : "";
  free(resolved);
  EXPECT_EQ(ReadFile(s / "seen"), real_libs + "\n");
  EXPECT_EQ(testutil::ListDir(s / "libs"), (std::vector<std::string>{"lib.bak", "lib.slb"}));
}

// cp, mv and gzip would read such names as options if they got them unprotected. The backup, the
// compressed file and the new member each show that one of the steps took the name as a file.
TEST(AppendSafety, PathsBeginningWithADashAreNeverOptions) {
  Scratch s;
  WriteFile(s / "-lib.dxl", MakeLibrary({}));
  WriteFile(s / "-d.dxs", "drawing");
  RunResult r = s.Blk({"-lib.dxl", "-d.dxs"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(testutil::Exists(s / "-lib.bak"));
  EXPECT_TRUE(testutil::Exists(s / "-d.dxs.gz"));
  EXPECT_EQ(ParseLibrary(ReadFile(s / "-lib.dxl"))[0].name, "-D");
}

TEST(AppendSafety, PermissionsAndSymbolicLinksAreKept) {
  Scratch s;
  mkdir((s / "real").c_str(), 0755);
  WriteFile(s / "real/lib.slb", MakeLibrary({}));
  // 0640 differs from the mode that a newly created file commonly gets, so it survives only if the
  // program carries it over to the replacement.
  ASSERT_EQ(chmod((s / "real/lib.slb").c_str(), 0640), 0);
  // The target is relative to the directory of the link, not to the working directory; here the
  // two are the same.
  ASSERT_EQ(symlink("real/lib.slb", (s / "link.slb").c_str()), 0);
  WriteFile(s / "x.sld", "slide");
  ASSERT_EQ(s.Sld({"link.slb", "x.sld"}).exit_code, 0);
  struct stat st;
  // lstat looks at the link itself. Moving the new library onto the link's name would have turned
  // it into a regular file; the stat below follows the link to the real library.
  ASSERT_EQ(lstat((s / "link.slb").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat((s / "real/lib.slb").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ParseLibrary(ReadFile(s / "real/lib.slb")).size(), 1u);
  // Nothing else may remain beside the real library: the temporary file is gone, and the backup is
  // not put here.
  EXPECT_TRUE(testutil::ListDir(s / "real") == std::vector<std::string>{"lib.slb"});
}

// Each run reads the whole library and replaces it. If two of them read the same old version, the
// later replacement would drop the other's member, so finding all eight shows that the runs wait
// for one another.
TEST(AppendSafety, ConcurrentRunsAllLand) {
  Scratch s;
  WriteFile(s / "lib.slb", MakeLibrary({}));
  const int kRuns = 8;
  for (int i = 0; i < kRuns; ++i) WriteFile(s / ("m" + std::to_string(i) + ".sld"), Slide(i, 500));
  // Sized before the threads start, so each one writes to its own element and no lock is needed.
  std::vector<RunResult> results(kRuns);
  std::vector<std::thread> threads;
  // The number is captured by value. By reference, a thread could see the value the loop has moved
  // on to.
  for (int i = 0; i < kRuns; ++i)
    threads.emplace_back([&, i] { results[i] = s.Sld({"lib.slb", "m" + std::to_string(i) + ".sld"}); });
  for (auto& t : threads) t.join();
  for (const RunResult& r : results) EXPECT_EQ(r.exit_code, 0) << r.out;
  std::vector<Member> members = ParseLibrary(ReadFile(s / "lib.slb"));
  ASSERT_EQ(members.size(), (size_t)kRuns);
  // The order in which the runs finish is not fixed, so members are looked up by name, and their
  // bytes are compared with the slide made from the same seed.
  for (int i = 0; i < kRuns; ++i) {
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
  const std::string unlicensed = testutil::SharedRealDataDir() + "/zhugecaomao-LISP.SLB";
  // This library is tested only where it is present; the other one always is.
  if (testutil::Exists(unlicensed)) libraries.push_back(unlicensed);
  for (const std::string& source : libraries) {
    SCOPED_TRACE(source);
    Scratch s;
    const std::string before = ReadFile(source);
    WriteFile(s / "lib.slb", before);
    // Two runs in a row, so the second works on a library that the program itself has rewritten.
    for (const char* slide : {"velisp-slide_kz.sld", "velisp-slide_dn.sld"}) {
      WriteFile(s / slide, ReadFile(testutil::ExamplesDir() + "/" + slide));
      RunResult r = s.Sld({"lib.slb", slide});
      ASSERT_EQ(r.exit_code, 0) << r.out;
    }
    std::vector<Member> old_members = ParseLibrary(before);
    std::vector<Member> members = ParseLibrary(ReadFile(s / "lib.slb"));
    // Old members keep their order and their index; the two new ones follow, the slide from the
    // second run last.
    ASSERT_EQ(members.size(), old_members.size() + 2);
    for (size_t i = 0; i < old_members.size(); ++i) {
      EXPECT_EQ(members[i].name, old_members[i].name);
      EXPECT_EQ(members[i].bytes, old_members[i].bytes);
    }
    EXPECT_EQ(members.back().name, "VELISP-SLIDE_DN");
    EXPECT_EQ(members.back().bytes, ReadFile(testutil::ExamplesDir() + "/velisp-slide_dn.sld"));
  }
  // Placed after the loop, so the first library has been fully checked by the time the test is
  // marked as skipped.
  if (libraries.size() == 1) GTEST_SKIP() << unlicensed << " is not on this machine";
}

}  // namespace
