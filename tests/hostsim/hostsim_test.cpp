// The stand-in host itself: answers, load checks, rubber bands, selection sets, command
// scripts, icon menus and the drawing files, driven through small test plug-ins.
#include <chrono>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "hostsim_driver.h"
#include "korvane_paths.h"
#include "libbuilder.h"
#include "testutil.h"

using hosttest::json;
using testutil::Contains;
using testutil::PythonHas;
using testutil::TempDir;

namespace {

// The plug-in that the tests load unless they name another. The commands listed after it on
// hostsim's command line choose which host calls it makes.
const std::string kProbe = korvane_paths::kHostsimProbePlugin;

// Counts line ends, not pieces of text: "a\nb" gives 1, and so does "a\n", but "a" gives 0. A test
// that wants exactly one line on standard error therefore also wants that line to be ended.
int CountLines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// Points in the journal and in the drawing are arrays of three numbers, so a plane point needs its
// z of 0 to compare equal. JSON numbers compare by value, so the integer 0 here matches a 0.0 that
// was read back.
json Point(double x, double y) { return json::array({x, y, 0}); }

// The probe plug-in run in dir with the drawing recorded.
hosttest::Outcome Drawn(const TempDir& dir, const std::vector<std::string>& commands,
                       const std::string& answers = "", const std::vector<std::string>& options = {}) {
  // MakeRequest puts the plug-in, commands, answers and options together. The two fields set after
  // it are what sets this helper apart from the plain RunIn: the drawing is asked for, and
  // entities() then has something to read.
  hosttest::Request request = hosttest::MakeRequest(kProbe, commands, answers, options);
  request.drawing = true;
  // Relative names that a command uses resolve in dir. The journal, the answers and the drawing go
  // to the outcome's own run.dir, so a listing of dir shows just what the commands and the output
  // options put there.
  request.cwd = dir.path();
  return hosttest::Run(request);
}

// ---------------------------------------------------------------- answers

TEST(HostsimAnswers, EachRequestTakesItsAnswersAndReturnsThemNewlyAllocated) {
  TempDir dir;
  // The comment line answers nothing. The first "default" gives the int request its own 8, the
  // second gives the string request its "Title". The keyword may be typed in lower case and comes
  // back in the spelling of the request's list, VERTICAL.
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, kProbe, {"probe_inputs"},
                        "# every request once\n"
                        "default\n"
                        "double 2.5   # a trailing comment\n"
                        "default\n"
                        "kword vertical\n"
                        "point 3,4\n");
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_EQ(run.Prompts(), std::vector<std::string>{"got 8 2.5 Title VERTICAL 3,4"});
  EXPECT_EQ(run.Calls("ads_get_int")[0]["ret"], 8);
  // The journal keeps the arguments in call order: the prompt first, then the keywords on offer.
  EXPECT_EQ(run.Calls("ads_get_kword")[0]["args"], json::array({"Layout:", "HORIZONTAL", "VERTICAL"}));
  EXPECT_EQ(run.Calls("ads_get_point2D")[0]["ret"], Point(3, 4));
}

TEST(HostsimAnswers, CancelReturnsNullToEveryRequest) {
  TempDir dir;
  // The probe goes on to its next request after a null, so it needs five cancels. One fewer would
  // stop the run with no answer left, one more would be left over, and both of those are status 3.
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, kProbe, {"probe_inputs"}, "cancel\ncancel\ncancel\ncancel\ncancel\n");
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_EQ(run.Prompts(), std::vector<std::string>{"got -1 -1 - - -1,-1"});
  // at(0) throws when a request was never journaled, which fails the test; indexing an empty
  // vector would be undefined.
  for (const char* fn : {"ads_get_int", "ads_get_double", "ads_get_string", "ads_get_kword", "ads_get_point2D"})
    EXPECT_TRUE(run.Calls(fn).at(0)["ret"].is_null()) << fn;
}

TEST(HostsimAnswers, TextsWithQuotesControlsAndStrayBytesStayValidJson) {
  TempDir dir;
  // A hex escape takes in as many hex digits as follow it, so the blanks after \xa9 and \xff also
  // end those escapes. C3 A9 is valid UTF-8; FF can never occur in UTF-8.
  const std::string text = "say \"hi\" \\ \t caf\xc3\xa9 \xff end";
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, kProbe, {"probe_inputs"},
                        "int 1\ndouble 1\nstring " + text + "\ncancel\ncancel\n");
  ASSERT_EQ(run.status(), 0) << run.run.err;
  // The stray byte is kept as the Latin-1 character it would be; everything else as written.
  EXPECT_EQ(run.Calls("ads_get_string")[0]["ret"], "say \"hi\" \\ \t caf\xc3\xa9 \xc3\xbf end");
}

TEST(HostsimAnswers, AStringIsTheRestOfTheLineWithItsTrailingBlanks) {
  struct Case {
    std::string line;  // the string answer's line, with its line end
    std::string text;  // what the plug-in gets
  } cases[] = {
      {"string a b  \t \n", "a b  \t "},
      {"  string   lead and trail  \n", "  lead and trail  "},
      {"string x # not a comment  \r\n", "x # not a comment  "},  // a CR LF line end goes whole
      {"string \n", ""},
      {"string", ""},  // the last line, without a line end
  };
  // The int and double lines bring the probe to its string request; the two cancels serve the
  // keyword and the point after it.
  for (const Case& c : cases) {
    TempDir dir;
    // The newline added here leaves an empty line after a case that has a line end of its own.
    // Empty lines answer nothing, so the cancels still reach the right requests.
    hosttest::Outcome run =
        hosttest::RunIn(dir.path(), {}, kProbe, {"probe_inputs"}, "int 1\ndouble 1\n" + c.line + "\ncancel\ncancel\n");
    ASSERT_EQ(run.status(), 0) << c.line << ": " << run.run.err;
    EXPECT_EQ(run.Calls("ads_get_string").at(0)["ret"], c.text) << c.line;
  }
}

TEST(HostsimAnswers, AnAnswersFileThatIsNoReadableRegularFileIsAnAnswersError) {
  TempDir dir;
  testutil::Run({"mkdir", dir / "folder"});
  testutil::Run({"mkfifo", dir / "fifo"});
  struct Case {
    std::string path;
    std::string why;
  } cases[] = {
      {dir / "folder", "is a directory"},
      {dir / "fifo", "not a regular file"},  // with no writer: it must not wait for one
      {"/dev/zero", "not a regular file"},
      {dir / "missing", "cannot be opened: No such file or directory"},
  };
  for (const Case& c : cases) {
    // The path is given through --answers by hand, since the harness could only write a regular
    // file with given contents.
    hosttest::Request request = hosttest::MakeRequest(kProbe, {"probe_shapes"}, "", {"--answers", c.path});
    request.drawing = true;
    // Timing the run makes a long wait for a writer on the FIFO, or a long read from /dev/zero, a
    // failure even when the status is right in the end.
    const auto start = std::chrono::steady_clock::now();
    hosttest::Outcome run = hosttest::Run(request);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20) << c.path;
    EXPECT_EQ(run.status(), 3) << c.path << ": " << run.run.err;
    EXPECT_EQ(CountLines(run.run.err), 1) << run.run.err;
    // The blank after the path shows that the message names exactly this path and then goes on
    // with the reason.
    EXPECT_TRUE(Contains(run.run.err, "answers file " + c.path + " ")) << run.run.err;
    EXPECT_TRUE(Contains(run.run.err, c.why)) << run.run.err;
    // Nothing ran; the journal says why, and the drawing says it is not complete.
    ASSERT_FALSE(run.journal.empty()) << c.path;
    // value() with a default gives "" for an entry without a level, where operator[] on a const
    // entry would need the key to exist.
    EXPECT_EQ(run.journal.back().value("level", ""), "error");
    EXPECT_TRUE(run.HostNotes("command").empty());
    // The default is true because a drawing without the key counts as complete. Only an explicit
    // false passes, so a missing mark is caught.
    EXPECT_EQ(run.drawing.value("complete", true), false) << run.drawing.dump();
  }
}

TEST(HostsimAnswers, AnswersComeFromStandardInputWithADash) {
  TempDir dir;
  testutil::RunOptions ro;
  ro.cwd = dir.path();
  ro.stdin_data = "int 1\ndouble 2\nstring x\nkword horizontal\npoint 0,0\n";
  // Started directly and not through the harness, because here the answers must come in on
  // standard input. The result is therefore read from the prompt on standard output, not from a
  // journal.
  testutil::RunResult r = testutil::Run({korvane_paths::kHostsim, "--answers", "-", kProbe, "probe_inputs"}, ro);
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "got 1 2 x HORIZONTAL 0,0\n")) << r.out;
}

TEST(HostsimAnswers, EntityAnswersNameTheNewestOrANumberedEntityOfTheDrawing) {
  // probe_shapes makes six entities, numbered from 1, so "last" is 6 and 99 names none. A cancel
  // is a valid answer and gives the null entity, shown as 0. An unknown number and an answer of
  // the wrong kind both end with status 3.
  struct Case {
    std::string answer;
    int status;
    std::string shown;
  } cases[] = {{"entity last", 0, "entity 6"}, {"entity 2", 0, "entity 2"}, {"cancel", 0, "entity 0"},
               {"entity 99", 3, ""}, {"point 1,1", 3, ""}};
  for (const Case& c : cases) {
    TempDir dir;
    // probe_shapes must run first: it fills the drawing that probe_entity then picks from.
    hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, kProbe, {"probe_shapes", "probe_entity"}, c.answer + "\n");
    EXPECT_EQ(run.status(), c.status) << c.answer << ": " << run.run.err;
    if (c.status == 0) EXPECT_EQ(run.Prompts(), std::vector<std::string>{c.shown}) << c.answer;
    else EXPECT_TRUE(Contains(run.run.err, "ads_get_entity \"Select:\"")) << run.run.err;
  }
}

struct AnswersErrorCase {
  const char* name;
  std::string answers;
  std::vector<std::string> message_parts;  // all must be in the one line on standard error
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AnswersErrorCase. Without it a failure would show the parameter as raw bytes instead of its
// name.
void PrintTo(const AnswersErrorCase& c, std::ostream* os) { *os << c.name; }

class HostsimAnswersError : public testing::TestWithParam<AnswersErrorCase> {};

TEST_P(HostsimAnswersError, EndsWithStatusThreeAndOneLineNamingRequestPromptAndLine) {
  TempDir dir;
  // probe_inputs asks in a fixed order: int, double, string, keyword, point. The number of good
  // answers before the bad one thus decides which request, and which prompt, the message must
  // name.
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, kProbe, {"probe_inputs"}, GetParam().answers);
  EXPECT_EQ(run.status(), 3);
  EXPECT_EQ(CountLines(run.run.err), 1) << run.run.err;
  for (const std::string& part : GetParam().message_parts) EXPECT_TRUE(Contains(run.run.err, part)) << run.run.err;
}

const AnswersErrorCase kAnswersErrors[] = {
    {"WrongKind", "point 1,2\n", {"answers line 1", "ads_get_int", "\"Count:\"", "point 1,2"}},
    {"DefaultWithoutOne", "int 1\ndouble 1\nstring a\nkword VERTICAL\ndefault\n",
     {"answers line 5", "ads_get_point2D", "\"Where:\""}},
    {"DragOutsideARubberBand", "int 1\ndouble 1\nstring a\nkword VERTICAL\ndrag 1,1\n",
     {"answers line 5", "ads_get_point2D", "\"Where:\""}},
    {"NoAnswerLeft", "int 1\n", {"no answer left", "ads_get_double", "\"Size:\"", "line 1"}},
    {"NotAKeyword", "int 1\ndouble 1\nstring a\nkword DIAGONAL\n",
     {"answers line 4", "ads_get_kword", "\"Layout:\"", "DIAGONAL"}},
    {"LeftOver", "int 1\ndouble 1\nstring a\nkword VERTICAL\npoint 0,0\n\n# extra\nint 9\n",
     {"answers line 8", "int 9", "left over"}},
    {"Malformed", "int 1\npoint 1\n", {"answers line 2", "malformed", "point 1"}},
    {"UnknownKind", "integer 1\n", {"answers line 1", "unknown answer"}},
    // strtod reads these as numbers, which no drawing can use.
    {"NanDouble", "int 1\ndouble nan\n", {"answers line 2", "not a finite number", "double nan"}},
    {"InfiniteDouble", "int 1\n# comment\ndouble -Infinity\n", {"answers line 3", "not a finite number"}},
    {"InfinitePointCoordinate", "int 1\ndouble 1\nstring a\nkword VERTICAL\npoint 1,inf\n",
     {"answers line 5", "not a finite number", "point 1,inf"}},
    {"NanDrag", "drag nan,0\n", {"answers line 1", "not a finite number"}},
    {"NanZ", "point 1,2,nan\n", {"answers line 1", "not a finite number"}},
    {"OverflowingDouble", "int 1\ndouble 1e999\n", {"answers line 2", "not a finite number"}},
    {"NanInt", "int nan\n", {"answers line 1", "malformed"}},
};
// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HostsimAnswersError, testing::ValuesIn(kAnswersErrors),
                         [](const testing::TestParamInfo<AnswersErrorCase>& i) { return std::string(i.param.name); });

// Exercises the reader's limits: the longest line it takes, how much of a bad line it quotes, a
// failing read, and memory running out. Each must still end in one short message and a usable
// journal.
TEST(HostsimAnswers, LinesAreReadOneAtATimeBoundedAndQuotedShort) {
  const std::string kGood = "int 1\ndouble 2\nstring x\nkword horizontal\npoint 0,0\n";
  // 10,005 characters, of which the message may quote the first 80, followed by "...".
  const std::string bad_word = "bogus" + std::string(10000, 'y');
  // Four million answers need far more than 300 MiB of address space.
  std::string many;
  // The file is only 28 MB (7 bytes a line), so its text alone fits under the limit. It is keeping
  // the answers that fails: 314,572,800 bytes shared by 4,000,000 answers leaves less than 79
  // bytes for each, with the program itself not yet counted.
  for (int i = 0; i < 4000000; ++i) many += "cancel\n";
  // The line limit is 1 << 20 = 1,048,576 bytes. The comment case has 2 + 1,048,566 = 1,048,568
  // bytes before its line end and is accepted, so the limit is not hit early; the 2 MiB string is
  // over it and is refused.
  struct Case {
    const char* name;
    std::string answers;                // the answers file; empty: standard input is a directory
    std::vector<std::string> launcher;  // ahead of hostsim
    int status;
    std::string message;                // in the one line on standard error
  } cases[] = {
      {"a line of 2 MiB", "string " + std::string(2 << 20, 'x') + "\n" + kGood, {}, 3,
       "answers line 1: longer than 1048576 bytes"},
      {"a long comment, then the answers", "# " + std::string((1 << 20) - 10, '#') + "\n" + kGood, {}, 0, ""},
      {"a bad line of 10,000 characters", "int 1\n" + bad_word + "\n", {}, 3,
       "answers line 2: unknown answer \"" + bad_word.substr(0, 80) + "...\""},
      {"a read error", "", {"sh", "-c", "exec \"$@\" < /", "sh"}, 3,
       "cannot read the answers from standard input: Is a directory"},
      {"no memory left", many, {"prlimit", "--as=314572800"}, 3, ": out of memory"},
  };
  for (const Case& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space at the start: no limit can leave
    // such a hostsim room to start.
    if (!c.launcher.empty() && c.launcher[0] == "prlimit") continue;
#endif
    hosttest::Request request = hosttest::MakeRequest(kProbe, {"probe_inputs"}, c.answers);
    // Replaces the options as a whole, so "-" is the only source of answers this run is given.
    if (c.answers.empty()) request.options = {"--answers", "-"};
    // In the shell launcher the last "sh" becomes $0, which leaves hostsim and its arguments as
    // "$@". The exec makes hostsim take the shell's place, so the status seen is its own. Reading
    // from the directory / opens well but fails at the first read.
    request.launcher = c.launcher;
    hosttest::Outcome run = hosttest::Run(request);
    // The messages shown on failure are cut to 300 characters, so that a broken limit does not
    // pour megabytes into the test log.
    EXPECT_EQ(run.status(), c.status) << c.name << ": " << run.run.err.substr(0, 300);
    if (c.status == 0) {
      EXPECT_TRUE(Contains(run.run.out, "got 1 2 x HORIZONTAL 0,0\n")) << c.name;
      continue;
    }
    // An input with 4,000,000 lines or one of 2 MiB still gives a single line of error.
    EXPECT_EQ(CountLines(run.run.err), 1) << c.name;
    EXPECT_TRUE(Contains(run.run.err, c.message)) << c.name << ": " << run.run.err.substr(0, 300);
    // No message, and no line of the journal, carries more of a line than its start.
    EXPECT_LT(run.run.err.size(), 400u) << c.name;
    // Must be a fatal check: back() on an empty journal is undefined.
    ASSERT_FALSE(run.journal.empty()) << c.name;
    EXPECT_EQ(run.journal.back().value("level", ""), "error") << c.name;
    EXPECT_LT(run.journal.back().dump().size(), 400u) << c.name;
    // The answers are read to their end before the first command starts, so a bad line anywhere in
    // them means that no command ran.
    EXPECT_TRUE(run.HostNotes("command").empty()) << c.name;
  }
}

TEST(HostsimAnswers, AnAnswersErrorStillWritesTheWholeJournalWithTheErrorLast) {
  TempDir dir;
  // Both lines are well formed, so the run starts. The int request takes the first; the double
  // request then meets a point and ends the run. That is why the journal holds a finished
  // ads_get_int ahead of the error.
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, kProbe, {"probe_inputs"}, "int 1\npoint 1,2\n");
  ASSERT_EQ(run.status(), 3);
  ASSERT_FALSE(run.journal.empty());
  EXPECT_EQ(run.Calls("ads_get_int").size(), 1u);
  EXPECT_EQ(run.journal.back().value("level", ""), "error");
  // The text on standard error and the last journal entry are the same message, so the reason can
  // be read from either.
  EXPECT_TRUE(Contains(run.run.err, run.journal.back().value("host", "")));
  // Nothing else is left beside it.
  EXPECT_EQ(testutil::ListDir(run.dir), (std::vector<std::string>{"answers.txt", "journal.jsonl"}));
}

// ---------------------------------------------------------------- loading and commands

TEST(HostsimLoad, EachFailingStepIsNamedInOneLineWithItsStatus) {
  TempDir dir;
  // Status 4 means that the plug-in could not be loaded, status 2 that the command line asked for
  // something unknown. The plug-in with a missing symbol is given no command: the lack must show
  // at loading, not at the first call.
  struct Case {
    std::string plugin;
    std::vector<std::string> commands;
    int status;
    std::string part;
  } cases[] = {
      {dir / "nothere.so", {}, 4, "No such file"},
      {dir.path(), {}, 4, "not a regular file"},
      {korvane_paths::kMissingSymbolPlugin, {}, 4, "ads_no_such_host_function"},
      {kProbe, {"probe_inputs", "no_such_command"}, 2, "unknown command no_such_command"},
  };
  for (const Case& c : cases) {
    hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, c.plugin, c.commands);
    EXPECT_EQ(run.status(), c.status) << c.plugin;
    EXPECT_EQ(CountLines(run.run.err), 1) << run.run.err;
    EXPECT_TRUE(Contains(run.run.err, c.part)) << run.run.err;
    // Nothing runs before every command is known.
    for (const json& j : run.journal) EXPECT_NE(j.value("host", ""), "command");
  }
}

TEST(HostsimLoad, UsageErrorsEndWithStatusTwo) {
  TempDir dir;
  // One bad command line each: nothing at all, three values that --mm refuses, an unknown option,
  // a host directory that does not exist, and an option without its value.
  const std::vector<std::vector<std::string>> argvs = {
      {}, {"--mm", "0", kProbe}, {"--mm", "nan", kProbe}, {"--mm", "inf", kProbe}, {"--bogus", kProbe}, {"--host-dir", dir / "missing", kProbe}, {"--journal"}};
  for (const auto& args : argvs) {
    std::vector<std::string> argv{korvane_paths::kHostsim};
    argv.insert(argv.end(), args.begin(), args.end());
    testutil::RunResult r = testutil::Run(argv);
    // args[0] does not exist for the first entry, so the label has to be chosen before it is read.
    EXPECT_TRUE(r.exited && r.exit_code == 2) << (args.empty() ? "(no arguments)" : args[0]) << ": " << r.err;
    EXPECT_TRUE(Contains(r.err, "usage: hostsim")) << r.err;
  }
}

TEST(HostsimLoad, AnOutputThatCannotBeWrittenEndsWithStatusOne) {
  TempDir dir;
  // A missing directory in an output path is status 1, a failed write. A missing --host-dir, by
  // contrast, is a usage error with status 2.
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {"--drawing", dir / "no/such/dir/d.json"}, kProbe, {"probe_shapes"});
  EXPECT_EQ(run.status(), 1);
  EXPECT_EQ(CountLines(run.run.err), 1) << run.run.err;
  EXPECT_TRUE(Contains(run.run.err, "no/such/dir/d.json")) << run.run.err;
}

TEST(HostsimLoad, GeometryHelpersAndMillimetres) {
  TempDir dir;
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {"--mm", "2.5"}, kProbe, {"probe_geometry"});
  ASSERT_EQ(run.status(), 0) << run.run.err;
  // The angle of (4,5) toward (1,1) lies in the third quadrant, given in [0, 2 pi); two
  // equal points give 0.
  EXPECT_EQ(run.Prompts(), std::vector<std::string>{"dist 5 angle 4.06889 same 0 mid 2.5,3 polar 1,3 mm 25"});
}

TEST(HostsimLoad, SleepIsJournaledAndSkippedOnlyWithNoSleep) {
  TempDir dir;
  // Both ways must journal the call with its 3 seconds; only the time that passes differs.
  for (bool skip : {true, false}) {
    // The steady clock does not jump when the system time is set, so the difference is real
    // elapsed time.
    const auto start = std::chrono::steady_clock::now();
    hosttest::Outcome run = hosttest::RunIn(dir.path(), skip ? std::vector<std::string>{"--no-sleep"} : std::vector<std::string>{},
                          kProbe, {"probe_sleep"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.status(), 0) << run.run.err;
    ASSERT_EQ(run.Calls("sleep").size(), 1u);
    EXPECT_EQ(run.Calls("sleep")[0]["args"], json::array({3}));
    // 2.5 seconds leaves room for starting the process and is still less than the sleep of 3, so a
    // sleep that was not skipped cannot pass.
    if (skip) EXPECT_LT(seconds, 2.5);
    else EXPECT_GE(seconds, 3.0);
  }
}

// ---------------------------------------------------------------- rubber band

TEST(HostsimRubberBand, EachDragCallsTheCallbackBeforeThePointAnswers) {
  TempDir dir;
  // The first point is the fixed end of the band. Both drags and the last point belong to the
  // second request, which returns at the point.
  hosttest::Outcome run = Drawn(dir, {"probe_rubber"}, "point 0,0\ndrag 1,1\ndrag 2,3\npoint 5,5\n");
  ASSERT_EQ(run.status(), 0) << run.run.err;
  // In order: drag, the callback's preview line, drag, preview line, then the request.
  std::vector<json> seen;
  // Keeps three kinds of entry in journal order and drops the rest. The request is journaled when
  // it returns, so it comes after the drags and the preview lines that it caused.
  for (const json& j : run.journal)
    if (j.value("host", "") == "drag" || j.value("fn", "") == "ads_xorViewLine" ||
        j.value("fn", "") == "ads_get_point2D_rb")
      seen.push_back(j);
  // The checks below index up to 4, so a wrong count has to end the test here.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0]["point"], Point(1, 1));
  // The journal names the callback by its symbol.
  EXPECT_EQ(seen[0]["callback"], "probe_follow");
  EXPECT_EQ(seen[1]["args"], json::array({Point(0, 0), Point(1, 1)}));
  EXPECT_EQ(seen[3]["args"], json::array({Point(0, 0), Point(2, 3)}));
  EXPECT_EQ(seen[4]["ret"], Point(5, 5));
  // The request's own count of drags must agree with the two drag entries.
  EXPECT_EQ(seen[4]["drags"], 2);
  // Preview lines are never entities: only the line made at the end is in the drawing.
  ASSERT_EQ(run.entities().size(), 1u);
  EXPECT_EQ(run.entities()[0]["points"], json::array({Point(0, 0), Point(5, 5)}));
}

TEST(HostsimRubberBand, ACancelEndsTheContextAndMakesNothing) {
  TempDir dir;
  // The cancel answers the second request, after one drag. One preview line has been shown by
  // then, and the command makes no entity.
  hosttest::Outcome run = Drawn(dir, {"probe_rubber"}, "point 0,0\ndrag 1,1\ncancel\n");
  // A cancel is an ordinary answer that the plug-in handles, so the run still ends with status 0.
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_EQ(run.Prompts(), std::vector<std::string>{"Command aborted."});
  EXPECT_EQ(run.Calls("ads_xorViewLine").size(), 1u);
  EXPECT_TRUE(run.entities().empty());
}

// ---------------------------------------------------------------- selection sets

// A probe command run with the drawing recorded, which must end cleanly and without warnings.
hosttest::Outcome DrawnCleanly(const TempDir& dir, const std::string& command) {
  // EXPECT and not ASSERT: the fatal macros return without a value, which a function that returns
  // an Outcome does not allow. A caller goes on even after a failure here.
  hosttest::Outcome run = Drawn(dir, {command});
  EXPECT_EQ(run.status(), 0) << run.run.err;
  EXPECT_TRUE(run.Warnings().empty());
  return run;
}

TEST(HostsimSelSet, MovedRotatedColouredAndFrozenEntitiesEnterTheDrawing) {
  TempDir dir;
  hosttest::Outcome run = DrawnCleanly(dir, "probe_selset");
  const json e = run.entities();
  // The second set was freed without being frozen: its line never entered the drawing.
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0]["type"], "line");
  EXPECT_EQ(e[1]["type"], "trace");
  EXPECT_EQ(e[1]["width"], 1.0);
  EXPECT_EQ(e[2]["type"], "solid");
  // Along +x from the origin, moved onto (5,5), a quarter turn about (5,5): along +y.
  const double want[3][2] = {{5, 5}, {5, 15}, {3, 15}};
  // Worked from the first want to the last: local (0,0), (10,0) and (10,2) turn into (0,0), (0,10)
  // and (-2,10), and the shift by (5,5) gives (5,5), (5,15) and (3,15).
  for (int i = 0; i < 3; ++i) {
    // Compared with a tolerance because the cosine of a quarter turn is not exactly 0 in floating
    // point.
    EXPECT_NEAR(e[2]["points"][i][0].get<double>(), want[i][0], 1e-9);
    EXPECT_NEAR(e[2]["points"][i][1].get<double>(), want[i][1], 1e-9);
  }
  // Colour and layer were set on the set as a whole, so line, trace and solid must all carry them.
  for (const json& ent : e) {
    EXPECT_EQ(ent["color"], 3);
    EXPECT_EQ(ent["layer"], 2);
  }
  // The preview of the second set shows its entity; its freeing takes it away.
  const std::vector<json> xor_views = run.Calls("ads_xorview_SelSet");
  ASSERT_EQ(xor_views.size(), 1u);
  EXPECT_EQ(xor_views[0]["entities"].size(), 1u);
}

TEST(HostsimSelSet, WarnsOfSetsNeverFreedAndEntitiesNeverFrozen) {
  TempDir dir;
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, kProbe, {"probe_leaky"});
  // Leaks are warnings and not errors: the status stays 0, and the text goes both to the journal
  // and to standard error.
  ASSERT_EQ(run.status(), 0) << run.run.err;
  const std::vector<std::string> w = run.Warnings();
  ASSERT_EQ(w.size(), 2u);
  // The order is fixed: sets that were not freed come before entities that were not frozen.
  EXPECT_TRUE(Contains(w[0], "selection set 1 was never freed"));
  EXPECT_TRUE(Contains(w[1], "2 entities were created but never frozen"));
  EXPECT_TRUE(Contains(run.run.err, "never freed"));
}

TEST(HostsimSelSet, ASetWhoseEntityWasErasedChangesOnlyWhatIsLeft) {
  TempDir dir;
  const json e = DrawnCleanly(dir, "probe_erased_in_set").entities();
  ASSERT_EQ(e.size(), 1u);  // the second line was erased
  EXPECT_EQ(e[0]["id"], 1);
  // The remaining member still takes the colour, the move and the turn; the erased one must not
  // stop the set's changes partway.
  EXPECT_EQ(e[0]["color"], 4);
  // Moved by (1,1) onto (1,1)-(2,2), then a quarter turn about (1,1): (1,1)-(0,2).
  EXPECT_NEAR(e[0]["points"][1][0].get<double>(), 0, 1e-9);
  EXPECT_NEAR(e[0]["points"][1][1].get<double>(), 2, 1e-9);
}

// ---------------------------------------------------------------- command scripts

TEST(HostsimScripts, ColorTraceAndEraseAreCarriedOut) {
  TempDir dir;
  hosttest::Outcome run = Drawn(dir, {"probe_scripts"});
  ASSERT_EQ(run.status(), 0) << run.run.err;
  // The probe asks for the newest entity twice, and the two ids let the test tell which trace was
  // left after the erase.
  const std::vector<json> last = run.Calls("ads_entlast");
  ASSERT_EQ(last.size(), 2u);
  EXPECT_NE(last[0]["ret"], last[1]["ret"]);
  const json e = run.entities();
  ASSERT_EQ(e.size(), 1u);  // the first trace was erased
  // The survivor is the entity of the second query. The width, colour and points below are
  // therefore those of the second script.
  EXPECT_EQ(e[0]["id"], last[1]["ret"]);
  EXPECT_EQ(e[0]["type"], "trace");
  EXPECT_EQ(e[0]["color"], 6);  // magenta
  EXPECT_EQ(e[0]["width"], 0.2);
  EXPECT_EQ(e[0]["points"], json::array({Point(-1, 1), Point(1, -1)}));
  EXPECT_TRUE(run.Warnings().empty());
}

// ---------------------------------------------------------------- icon menu

TEST(HostsimIconMenu, FindsTheLibraryInTheWorkingOrHostDirectoryAndReturnsThePick) {
  const std::string lib = testutil::ReadFile(testutil::ExamplesDir() + "/velisp-mylib.slb");
  // --host-dir is given both times, so the first pass also shows that a library in the working
  // directory is found when the host directory has none.
  for (bool in_host_dir : {false, true}) {
    TempDir dir;
    const std::string host = dir / "host";
    testutil::Run({"mkdir", host});
    testutil::WriteFile((in_host_dir ? host : dir.path()) + "/test.slb", lib);
    hosttest::Outcome run = hosttest::RunIn(dir.path(), {"--host-dir", host}, kProbe, {"probe_icon"}, "pick SLIDE2\n");
    ASSERT_EQ(run.status(), 0) << run.run.err;
    EXPECT_EQ(run.Prompts(), std::vector<std::string>{"picked SLIDE2"});
    const json call = run.Calls("ads_displ_mod_slb_icon_menu").at(0);
    EXPECT_EQ(call["members"], json::array({"SLIDE1", "SLIDE2"}));
    // The journal gives the full path that was used, which tells the two places apart even though
    // the menu looks the same.
    EXPECT_EQ(call["library"], (in_host_dir ? host : dir.path()) + "/test.slb");
  }
}

TEST(HostsimIconMenu, APickThatIsNoMemberIsAnAnswersError) {
  TempDir dir;
  testutil::WriteFile(dir / "test.slb", testutil::ReadFile(testutil::ExamplesDir() + "/velisp-mylib.slb"));
  // The line itself is well formed, so the reading of the answers passes it. It fails only when
  // the menu is shown and its members, SLIDE1 and SLIDE2, are known, so the message can quote the
  // menu's prompt.
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, kProbe, {"probe_icon"}, "pick SLIDE3\n");
  EXPECT_EQ(run.status(), 3);
  EXPECT_TRUE(Contains(run.run.err, "SLIDE3") && Contains(run.run.err, "\"Pick one\"")) << run.run.err;
}

TEST(HostsimIconMenu, AMissingOrDamagedLibraryShowsNoMenu) {
  TempDir dir;
  // No answers are given. Had the menu been shown, the run would have ended with status 3 for want
  // of one; status 0 means that no pick was asked for.
  hosttest::Outcome missing = hosttest::RunIn(dir.path(), {}, kProbe, {"probe_icon"});
  ASSERT_EQ(missing.status(), 0) << missing.run.err;
  EXPECT_EQ(missing.Prompts(), std::vector<std::string>{"picked nothing"});
  testutil::WriteFile(dir / "test.slb", "not a library");
  hosttest::Outcome damaged = hosttest::RunIn(dir.path(), {}, kProbe, {"probe_icon"});
  ASSERT_EQ(damaged.status(), 0) << damaged.run.err;
  EXPECT_EQ(damaged.Prompts(), std::vector<std::string>{"picked nothing"});
  // A damaged library adds a warning to the same "picked nothing".
  EXPECT_EQ(damaged.Warnings().size(), 1u);
}

TEST(HostsimIconMenu, ControlBytesInNamesAndAnswersReachTheTerminalEscaped) {
  TempDir dir;
  // ESC ]0; up to BEL is the sequence with which a terminal sets its window title; printed raw, it
  // would take effect there.
  const std::string retitle = "\x1b]0;owned\x07";
  // The line feed in the second name would begin a new line that reads like one of hostsim's own
  // messages. "OK" is a plain name that must come through unchanged.
  testutil::WriteFile(dir / "test.slb", libbuilder::Library({{retitle, "x"}, {"A\nhostsim: forged", "y"}, {"OK", "z"}}));
  // The answer holds the raw bytes, since the pick is compared with the member's name as stored.
  // Escaping happens only on the way to the terminal.
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, kProbe, {"probe_icon"}, "pick " + retitle + "\n");
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_EQ(testutil::RawControls(run.run.out), "") << run.run.out;
  // Control bytes appear as a backslash, x and two hex digits: ESC as \x1b, BEL as \x07, the line
  // feed as \x0a. The rest of each name stays readable.
  EXPECT_TRUE(Contains(run.run.out, "Pick one [\\x1b]0;owned\\x07, A\\x0ahostsim: forged, OK] \\x1b]0;owned\\x07\n"))
      << run.run.out;
  EXPECT_TRUE(Contains(run.run.out, "picked \\x1b]0;owned\\x07\n")) << run.run.out;  // the plug-in's own prompt
  // The journal keeps the texts as they are.
  EXPECT_EQ(run.Calls("ads_displ_mod_slb_icon_menu").at(0)["ret"], retitle);
  EXPECT_EQ(run.Prompts(), std::vector<std::string>{"picked " + retitle});

  // An answers error names the wrong pick and the members, escaped as well.
  hosttest::Outcome wrong = hosttest::RunIn(dir.path(), {}, kProbe, {"probe_icon"}, "pick \x1b[2J\n");
  // ESC [2J clears a terminal's screen. The error path has a printer of its own to check, since
  // this text goes to standard error.
  EXPECT_EQ(wrong.status(), 3);
  EXPECT_EQ(testutil::RawControls(wrong.run.err), "") << wrong.run.err;
  EXPECT_TRUE(Contains(wrong.run.err, "has no slide \"\\x1b[2J\" (it has \\x1b]0;owned\\x07, A\\x0ahostsim: forged, OK)"))
      << wrong.run.err;
}

// ---------------------------------------------------------------- tool menus

TEST(HostsimToolMenu, ASaveThatCannotBeWrittenFailsWithAWarningAndLeavesNothing) {
  TempDir dir;
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {}, kProbe, {"probe_save_tool"});
  ASSERT_EQ(run.status(), 0) << run.run.err;
  // The probe saves twice: into missing/, which does not exist and gives -1, then as t.mnu, which
  // gives 0. The first failure must not spoil the second save.
  EXPECT_EQ(run.Prompts(), std::vector<std::string>{"saved -1 0"});
  ASSERT_EQ(run.Warnings().size(), 1u);
  EXPECT_TRUE(Contains(run.Warnings()[0], "ads_save_tool: missing/t.mnu")) << run.Warnings()[0];
  EXPECT_EQ(testutil::ReadFile(dir / "t.mnu"), "\n\n\n\n#GEOMETRY 1 2 3 4\n#TITLE T\n\n*A B\n");
  // The listing would also show a temporary file left behind by either save.
  EXPECT_EQ(testutil::ListDir(dir.path()), std::vector<std::string>{"t.mnu"});
}

// ---------------------------------------------------------------- drawing files

class HostsimDrawingFiles : public testing::Test {
 protected:
  // GoogleTest builds a new fixture for each TEST_F, so every test below has its own run and its
  // own files. A fatal failure here skips the test body, which therefore need not check the status
  // again.
  void SetUp() override {
    run_ = Drawn(dir_, {"probe_shapes"}, "", {"--svg", dir_ / "d.svg", "--dxf", dir_ / "d.dxf", "--sld", dir_ / "d.sld"});
    ASSERT_EQ(run_.status(), 0) << run_.run.err;
  }
  TempDir dir_;
  hosttest::Outcome run_;
};

TEST_F(HostsimDrawingFiles, JsonHoldsEveryEntityWithItsProperties) {
  // A run that got to its end writes the entities alone, as golden files of plug-in tests hold them.
  EXPECT_EQ(testutil::ReadFile(run_.dir + "/drawing.json").rfind("{\"entities\":[\n{\"id\":1,", 0), 0u);
  // The key is written only when the run stopped on an error; its absence is what marks a whole
  // drawing.
  EXPECT_FALSE(run_.drawing.contains("complete"));
  const json e = run_.entities();
  std::vector<std::string> types;
  // The entities stand in the order in which they were made, so the indexes used below follow from
  // this list.
  for (const json& x : e) types.push_back(x["type"]);
  EXPECT_EQ(types, (std::vector<std::string>{"line", "text", "text", "trace", "pie", "solid"}));
  EXPECT_EQ(e[1]["text"], "Left");
  // The two texts differ in this flag, which later becomes the horizontal alignment of the DXF
  // text: 0 for "Left", 1 for "Middle".
  EXPECT_EQ(e[1]["centred"], false);
  EXPECT_EQ(e[2]["centred"], true);
  EXPECT_EQ(e[2]["height"], 4.0);
  EXPECT_EQ(e[3]["color"], 5);
  EXPECT_EQ(e[3]["layer"], 1);
  EXPECT_EQ(e[4]["center"], Point(60, 20));
  EXPECT_EQ(e[4]["radius"], 15.0);
  EXPECT_NEAR(e[4]["end"].get<double>(), M_PI / 2, 1e-12);
  EXPECT_EQ(e[4]["color"], 2);  // the colour set before it
}

TEST_F(HostsimDrawingFiles, SvgIsWellFormedWithOneShapeAnEntity) {
  if (!PythonHas("xml.etree.ElementTree")) GTEST_SKIP() << "/usr/bin/python3 cannot parse XML";
  const char* script =
      "import sys, xml.etree.ElementTree as E\n"
      "r = E.parse(sys.argv[1]).getroot()\n"
      "n = lambda t: len(r.findall('.//{http://www.w3.org/2000/svg}' + t))\n"
      "print(n('line'), n('text'), n('polygon'), n('path'))\n";
  testutil::RunResult r = testutil::Run({"/usr/bin/python3", "-c", script, dir_ / "d.svg"});
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.err;
  // One line, two texts, two polygons (the trace and the solid) and one path (the pie): six shapes
  // for six entities.
  EXPECT_EQ(r.out, "1 2 2 1\n");
}

TEST_F(HostsimDrawingFiles, DxfReadsBackWithAnIndependentReader) {
  if (!PythonHas("ezdxf")) GTEST_SKIP() << "/usr/bin/python3 cannot import ezdxf (Debian's python3-ezdxf)";
  // The pie slice's fill is a fan of SOLID triangles from its centre, shown as one line: its
  // colour, triangle count, area and whether every outer corner lies on the arc.
  const char* script =
      "import sys, math, ezdxf\n"
      "doc = ezdxf.readfile(sys.argv[1])\n"
      "print(doc.dxfversion, doc.header['$DWGCODEPAGE'])\n"
      "fan = None\n"
      "def end_fan():\n"
      "    global fan\n"
      "    if fan: print('FAN', fan[0], fan[1], round(fan[2], 2), fan[3])\n"
      "    fan = None\n"
      "for e in doc.modelspace():\n"
      "    t = e.dxftype()\n"
      "    v = [tuple(p)[:2] for p in e.vertices()] if t in ('SOLID', 'TRACE') else []\n"
      "    if t == 'SOLID' and v[0] == (60.0, 20.0):\n"
      "        (x0, y0), (x1, y1), (x2, y2) = v[0], v[1], v[2]\n"
      "        on = all(abs(math.hypot(x - 60, y - 20) - 15) < 1e-9 for x, y in v[1:])\n"
      "        area = abs((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)) / 2\n"
      "        fan = [e.dxf.color, (fan[1] if fan else 0) + 1, (fan[2] if fan else 0) + area, (fan[3] if fan else True) and on]\n"
      "        continue\n"
      "    end_fan()\n"
      "    if t == 'LINE': print(t, e.dxf.layer, e.dxf.color, tuple(e.dxf.start)[:2], tuple(e.dxf.end)[:2])\n"
      "    elif t == 'TEXT': print(t, e.dxf.text, e.dxf.height, e.dxf.halign)\n"
      "    elif t == 'ARC': print(t, tuple(e.dxf.center)[:2], e.dxf.radius, round(e.dxf.start_angle, 6), round(e.dxf.end_angle, 6))\n"
      "    else: print(t, e.dxf.layer, e.dxf.color, v)\n"
      "a = doc.audit()\n"
      "print('errors', len(a.errors))\n";
  // The script takes a SOLID as part of the fan when its first corner is the pie's centre (60,20);
  // the drawing's own solid starts at (0,80) and is printed by itself. The fan's line is printed
  // when the next entity of another kind arrives, so it relies on the pie's outline following its
  // fill. The trace, 4 wide around y = 60, has its corners at 60 + 2 and 60 - 2.
  testutil::RunResult r = testutil::Run({"/usr/bin/python3", "-c", script, dir_ / "d.dxf"});
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.err;
  // Nine triangles of ten degrees: 0.5 * 15^2 * 9 * sin(10 degrees) = 175.82.
  EXPECT_EQ(r.out,
            "AC1009 ANSI_1252\n"
            "LINE 0 7 (0.0, 0.0) (100.0, 0.0)\n"
            "TEXT Left 5.0 0\n"
            "TEXT Middle 4.0 1\n"
            "TRACE 1 5 [(0.0, 62.0), (0.0, 58.0), (80.0, 58.0), (80.0, 62.0)]\n"
            "FAN 2 9 175.82 True\n"
            "LINE 0 2 (60.0, 20.0) (75.0, 20.0)\n"
            "ARC (60.0, 20.0) 15.0 0.0 90.0\n"
            "LINE 0 2 (60.0, 35.0) (60.0, 20.0)\n"
            "SOLID 0 2 [(0.0, 80.0), (20.0, 80.0), (10.0, 95.0)]\n"
            "errors 0\n");
}

// An independent reader of level-2 slides, least significant byte first.
struct Slide {
  // The largest coordinates on the screen, themselves included: 639 stands for 640 columns.
  int high_x = 0, high_y = 0;
  // The width to height ratio times ten million: 4/3 is stored as 13333333.
  uint32_t aspect = 0;
  // fills counts opened brackets and fill_vertices the corners between them. The two bracket
  // records of a fill are not corners.
  int vectors = 0, fills = 0, fill_vertices = 0;
  // One entry for each colour record, in file order, not one for each vector.
  std::vector<int> colors;
  bool color_before_first_vector = false;
  bool ended = false;
  // Start values beyond any 16-bit coordinate on either side, so the first vector replaces all
  // four. With no vector they stay as they are, and max - min is then far below zero.
  int min_x = 1 << 30, max_x = -1, min_y = 1 << 30, max_y = -1;
};

// Returns "" for a well-formed slide, else the first thing found wrong. out is filled as the
// reading goes on, so after an error it holds only what came before.
std::string ParseSlide(const std::string& s, Slide* out) {
  // The bytes go through unsigned char because a plain char may be signed and would turn 0xFF into
  // -1. For example 7F 02 is 0x027F = 639. There is no bounds check here: each caller first makes
  // sure that the bytes exist.
  auto u16 = [&](size_t at) { return (int)((unsigned char)s[at] | ((unsigned char)s[at + 1] << 8)); };
  // The same two bytes as a signed number: FF FF is -1. Only the y of a fill record needs it.
  auto s16 = [&](size_t at) { return (int)(int16_t)u16(at); };
  // The header takes 17 bytes of id, 1 of type, 1 of level, 2 + 2 of screen size, 4 of aspect, 2
  // of fill and 2 of test number: 31 in all. This check covers every fixed offset below.
  if (s.size() < 31) return "short header";
  // The length 17 is given because the id ends in a NUL, which a string built from the literal
  // alone would drop.
  if (s.compare(0, 17, std::string("AutoCAD Slide\r\n\x1a\0", 17)) != 0) return "bad id";
  if ((unsigned char)s[17] != 0x56 || s[18] != 2) return "bad type or level";
  out->high_x = u16(19);
  out->high_y = u16(21);
  // Low word first: 13333333 is 0x00CB7355, stored as 0x7355 and then 0x00CB. The cast comes
  // before the shift, so that a high word with its top bit set does not overflow an int.
  out->aspect = (uint32_t)u16(23) | ((uint32_t)u16(25) << 16);
  if (u16(27) != 0) return "hardware fill not 0";
  if ((unsigned char)s[29] != 0x34 || (unsigned char)s[30] != 0x12) return "test number not 34 12";
  size_t at = 31;
  bool in_fill = false;
  // A record needs at least its two-byte head. A single byte left over ends the loop and is then
  // reported as a missing end record.
  while (at + 2 <= s.size()) {
    const int head = u16(at);
    const int type = head >> 8;
    // The high byte of the head gives the kind of record. Up to 0x7F the head is itself the
    // vector's first x: 639 = 0x027F has the high byte 2.
    if (type <= 0x7F) {
      if (at + 8 > s.size()) return "short vector";
      // A vector without a colour before it is refused, so the flag set next is true whenever at
      // least one vector was accepted.
      if (out->colors.empty()) return "a vector before any colour";
      out->color_before_first_vector = true;
      // The two ends lie four bytes apart: x and y at offsets 0 and 2, then at 4 and 6.
      for (int k = 0; k < 2; ++k) {
        const int x = u16(at + 4 * k), y = u16(at + 4 * k + 2);
        if (x > out->high_x || y > out->high_y) return "vector off the screen";
        out->min_x = std::min(out->min_x, x);
        out->max_x = std::max(out->max_x, x);
        out->min_y = std::min(out->min_y, y);
        out->max_y = std::max(out->max_y, y);
      }
      ++out->vectors;
      at += 8;
    } else if (type == 0xFF) {
      // The low byte of the head is the colour number, so this record is the head alone.
      out->colors.push_back(head & 0xFF);
      at += 2;
    } else if (type == 0xFD) {
      if (at + 6 > s.size()) return "short fill record";
      // A fill record is head, x and y. A negative y marks a bracket: the first opens the fill and
      // the next closes it. A triangle is five records: a bracket, three corners and a bracket,
      // counted as one fill with three vertices.
      if (s16(at + 4) < 0) {
        if (!in_fill) ++out->fills;
        in_fill = !in_fill;
      } else {
        if (!in_fill) return "fill vertex outside a bracket";
        ++out->fill_vertices;
      }
      at += 6;
    } else if (type == 0xFC) {
      out->ended = true;
      at += 2;
      break;
    } else {
      // Types 0x80 to 0xFB and 0xFE are refused. If the slide writer starts to use another kind of
      // record, this reader has to learn it first, since the length of an unknown record cannot be
      // guessed.
      return "unexpected record type";
    }
  }
  // The order decides which fault is named: a slide that breaks off inside a fill is reported as
  // having no end record.
  if (!out->ended) return "no end record";
  if (at != s.size()) return "bytes after the end record";
  if (in_fill) return "unclosed fill";
  return "";
}

TEST_F(HostsimDrawingFiles, SlideParsesBackWithItsRecords) {
  Slide slide;
  ASSERT_EQ(ParseSlide(testutil::ReadFile(dir_ / "d.sld"), &slide), "");
  EXPECT_EQ(slide.high_x, 639);
  EXPECT_EQ(slide.high_y, 479);
  EXPECT_EQ(slide.aspect, 13333333u);
  EXPECT_TRUE(slide.color_before_first_vector);
  // line 1; texts as boxes 4 + 4; trace fill and outline 4; pie outline 26; solid outline 3.
  EXPECT_EQ(slide.vectors, 1 + 8 + 4 + 26 + 3);
  EXPECT_EQ(slide.fills, 3);                   // trace, pie, solid
  EXPECT_EQ(slide.fill_vertices, 4 + 10 + 3);  // the pie: centre and nine points of its arc
  // Six entities give three colour records because one is written only on a change: the line and
  // both texts share 7, the trace has 5, the pie and the solid share 2.
  EXPECT_EQ(slide.colors, (std::vector<int>{7, 5, 2}));
  // Fitted to the screen: the drawing spans most of one side.
  EXPECT_GT(slide.max_x - slide.min_x, 400);
  EXPECT_GT(slide.max_y - slide.min_y, 400);
}

TEST(HostsimSlide, AnEmptyDrawingIsAHeaderAndTheEndRecord) {
  TempDir dir;
  // No command is given, so the plug-in is loaded and nothing is drawn.
  hosttest::Outcome run = hosttest::RunIn(dir.path(), {"--sld", dir / "e.sld"}, kProbe, {});
  ASSERT_EQ(run.status(), 0) << run.run.err;
  const std::string s = testutil::ReadFile(dir / "e.sld");
  Slide slide;
  EXPECT_EQ(ParseSlide(s, &slide), "");
  // 31 bytes of header and 2 of end record, which leaves no room even for a colour.
  EXPECT_EQ(s.size(), 33u);
  EXPECT_EQ(slide.vectors, 0);
}

// Runs python3 on a script whose output is UTF-8 bytes; fails the test when it fails.
std::string Python(const std::string& script, const std::vector<std::string>& args) {
  // With -c, Python sets sys.argv[0] to "-c", so the arguments appended here start at sys.argv[1].
  std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  testutil::RunResult r = testutil::Run(argv);
  EXPECT_TRUE(r.exited && r.exit_code == 0) << r.err;
  // The output is returned even after a failure, so the caller's comparison then fails as well and
  // shows what was printed.
  return r.out;
}

TEST(HostsimText, TextsThatAreNotAsciiReadBackTheSameFromSvgAndDxf) {
  if (!PythonHas("ezdxf")) GTEST_SKIP() << "/usr/bin/python3 cannot import ezdxf (Debian's python3-ezdxf)";
  // Each text read back from the SVG, from the DXF with ezdxf's reader, and with its recovering
  // reader (which decodes the \U+XXXX escapes of characters outside the code page; its plain
  // reader of this version leaves them as written), one a line.
  const char* script =
      "import sys, ezdxf, ezdxf.recover, xml.etree.ElementTree as E\n"
      "out = lambda s: sys.stdout.buffer.write(s.encode('utf-8') + b'\\n')\n"
      "out(E.parse(sys.argv[1]).getroot().find('.//{http://www.w3.org/2000/svg}text').text)\n"
      "doc = ezdxf.readfile(sys.argv[2])\n"
      "out(doc.header['$DWGCODEPAGE'] + ' ' + doc.encoding)\n"
      "out([e for e in doc.modelspace() if e.dxftype() == 'TEXT'][0].dxf.text)\n"
      "doc, auditor = ezdxf.recover.readfile(sys.argv[2])\n"
      "out([e for e in doc.modelspace() if e.dxftype() == 'TEXT'][0].dxf.text)\n";
  // Some literals are split after \xb3 because the "d" that follows is a hex digit and would be
  // drawn into the escape.
  struct Case {
    std::string text;          // the answer, as bytes
    std::string svg;           // what the SVG carries (UTF-8)
    std::string dxf_plain;     // what ezdxf's reader gives
    std::string dxf_decoded;   // what its recovering reader gives
  } cases[] = {
      // Every character in Windows-1252: both readers give it back as it was.
      {"Ums\xc3\xa4tze 2026 \xe2\x80\x94 \xe2\x82\xac", "Ums\xc3\xa4tze 2026 \xe2\x80\x94 \xe2\x82\xac",
       "Ums\xc3\xa4tze 2026 \xe2\x80\x94 \xe2\x82\xac", "Ums\xc3\xa4tze 2026 \xe2\x80\x94 \xe2\x82\xac"},
      // Outside it: escaped; a byte that is not UTF-8 is its Latin-1 letter; a backslash that
      // would read as an escape stays a backslash; a character past U+FFFF has no escape.
      {"\xc5\x81\xc3\xb3" "d\xc5\xba \xce\xa9 \xe4\xb8\xad caf\xe9 a\\U+0041 \xf0\x9f\x98\x80 <&>",
       "\xc5\x81\xc3\xb3" "d\xc5\xba \xce\xa9 \xe4\xb8\xad caf\xc3\xa9 a\\U+0041 \xf0\x9f\x98\x80 <&>",
       "\\U+0141\xc3\xb3" "d\\U+017A \\U+03A9 \\U+4E2D caf\xc3\xa9 a\\U+005CU+0041 ? <&>",
       "\xc5\x81\xc3\xb3" "d\xc5\xba \xce\xa9 \xe4\xb8\xad caf\xc3\xa9 a\\U+0041 ? <&>"},
  };
  // The typed a\U+0041 shows why the backslash is escaped: it is written as \U+005C followed by
  // U+0041, which decodes back to the typed text. Left as it was, the recovering reader would turn
  // it into the letter A.
  for (const Case& c : cases) {
    TempDir dir;
    hosttest::Outcome run = hosttest::RunIn(dir.path(), {"--svg", dir / "t.svg", "--dxf", dir / "t.dxf"}, kProbe,
                                            {"probe_text"}, "string " + c.text + "\n");
    ASSERT_EQ(run.status(), 0) << run.run.err;
    // Four lines in the script's order: the SVG text, the code page with Python's name for it, the
    // plain reading and the recovered reading.
    EXPECT_EQ(Python(script, {dir / "t.svg", dir / "t.dxf"}),
              c.svg + "\nANSI_1252 cp1252\n" + c.dxf_plain + "\n" + c.dxf_decoded + "\n");
  }
}

TEST(HostsimIncomplete, AnAnswersErrorStillWritesEveryOutputMarkedIncomplete) {
  TempDir dir;
  // probe_shapes makes its six entities; probe_inputs then takes a wrong answer.
  hosttest::Outcome run = Drawn(dir, {"probe_shapes", "probe_inputs"}, "int 1\npoint 1,2\n",
                                {"--svg", dir / "d.svg", "--dxf", dir / "d.dxf", "--sld", dir / "d.sld"});
  ASSERT_EQ(run.status(), 3) << run.run.err;
  ASSERT_FALSE(run.journal.empty());
  // A reference into run.journal, valid as long as run lives and its journal is not changed.
  const json& last = run.journal.back();
  EXPECT_EQ(last.value("level", ""), "error");
  // Taken from the journal and then compared with the JSON, the SVG and the DXF below, so that all
  // of them must give the same reason word for word.
  const std::string error = last.value("host", "");
  EXPECT_TRUE(Contains(error, "answers line 2: ads_get_double \"Size:\" cannot take")) << error;

  EXPECT_EQ(run.drawing["complete"], false);
  EXPECT_EQ(run.drawing["error"], error);
  // What was drawn before the error is kept; the failing command had made no entity.
  EXPECT_EQ(run.entities().size(), 6u);

  // The SVG shows the note above the drawing, and every shape of it.
  const char* svg_script =
      "import sys, xml.etree.ElementTree as E\n"
      "ns = '{http://www.w3.org/2000/svg}'\n"
      "r = E.parse(sys.argv[1]).getroot()\n"
      "note = [g for g in r.iter(ns + 'g') if g.get('id') == 'incomplete'][0]\n"
      "for t in note.iter(ns + 'text'): sys.stdout.buffer.write(t.text.encode('utf-8') + b'\\n')\n"
      "print(len(r.findall('.//' + ns + 'g/' + ns + 'line')), len(r.findall('.//' + ns + 'g/' + ns + 'polygon')))\n";
  // The "1 2" are the drawing's line and its two polygons, trace and solid, as in a run that
  // succeeds: the note takes no shape away and adds none of these kinds.
  EXPECT_EQ(Python(svg_script, {dir / "d.svg"}), "Incomplete: the run ended on an error\n" + error + "\n1 2\n");

  // The DXF: a comment first, and a red TEXT on the layer INCOMPLETE after the drawing's entities.
  EXPECT_EQ(testutil::ReadFile(dir / "d.dxf").rfind("999\nhostsim: incomplete drawing: the run ended on an error: ", 0), 0u);
  // Only this block needs ezdxf. A plain if, not a skip, lets the slide and the listing still be
  // checked where it is not installed.
  if (PythonHas("ezdxf")) {
    // The count leaves out the note: 1 line, 2 texts, 1 trace, 9 + 3 for the pie and 1 solid make
    // 17. An audit without errors shows that the note's extra layer is properly declared.
    const char* dxf_script =
        "import sys, ezdxf\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "notes = [e for e in doc.modelspace() if e.dxf.layer == 'INCOMPLETE']\n"
        "print(len(notes), notes[0].dxftype(), notes[0].dxf.color, notes[0].dxf.text)\n"
        "print(len(doc.modelspace()) - 1, len(doc.audit().errors))\n";
    // The drawing's 6 entities: a pie of 9 SOLIDs and its 3 outline entities among them.
    EXPECT_EQ(Python(dxf_script, {dir / "d.dxf"}), "1 TEXT 1 INCOMPLETE: " + error + "\n17 0\n");
  }

  // The slide: "INCOMPLETE" in red strokes (33 of them) before the drawing's own vectors.
  Slide slide;
  ASSERT_EQ(ParseSlide(testutil::ReadFile(dir / "d.sld"), &slide), "");
  // Red (1) comes first for the note, and then the same 7, 5, 2 as in a complete slide. The
  // drawing has to set its own colour again after the note.
  EXPECT_EQ(slide.colors, (std::vector<int>{1, 7, 5, 2}));
  EXPECT_EQ(slide.vectors, 33 + 1 + 8 + 4 + 26 + 3);

  // Nothing else is left beside them.
  EXPECT_EQ(testutil::ListDir(dir.path()), (std::vector<std::string>{"d.dxf", "d.sld", "d.svg"}));
}

}  // namespace
