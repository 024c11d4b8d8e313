// Relative and polar points, and UNDO and REDO of whole commands, through the real program.
#include <sstream>

#include <gtest/gtest.h>

#include "hostsim_driver.h"
#include "korvane_paths.h"
#include "testutil.h"

using hosttest::json;
using testutil::Contains;
using testutil::TempDir;

namespace {

// Runs the host program on a list of commands with scripted answers and compares the drawing it
// leaves with what the input should make. Shapes turns the drawing's JSON into short strings, so
// the two tables, one of points and one of UNDO, can state their results as text and share the
// single test body of Drawing. The separate tests add what those strings leave out: entity ids,
// the SVG, printed messages, journal notes and the errors for bad points. Each test or table row
// works in its own TempDir, so nothing carries over between cases.
const std::string kCommands = korvane_paths::kHostCommandsPlugin;
const std::string kProbe = korvane_paths::kHostsimProbePlugin;

// Each entity as its type, points and (when not 7) colour: "line 1,1 3,4", "circle 5,5 c1".
std::vector<std::string> Shapes(const json& entities) {
  // at() throws when a type, point list or colour is missing, while the text is optional. Numbers
  // go through a default stream, which keeps six significant digits, so 2 times the sine of 60
  // degrees shows as 1.73205. A third coordinate is dropped.
  std::vector<std::string> out;
  for (const json& e : entities) {
    std::ostringstream s;
    s << e.at("type").get<std::string>();
    if (e.contains("text")) s << " " << e["text"].get<std::string>();
    for (const json& p : e.at("points")) s << " " << p[0].get<double>() << "," << p[1].get<double>();
    if (e.at("color") != 7) s << " c" << e["color"];
    out.push_back(s.str());
  }
  return out;
}

// The empty list is the place of the extra options, such as --svg, that the byte for byte test
// passes.
hosttest::Outcome Drawn(const TempDir& dir, const std::vector<std::string>& commands, const std::string& answers,
                        const std::string& plugin = kCommands) {
  return hosttest::RunDrawnIn(dir.path(), {}, plugin, commands, answers);
}

struct Case {
  const char* name;
  std::vector<std::string> commands;
  const char* answers;
  std::vector<std::string> drawn;
  // Last and with a default, so a row names a plug-in only when it needs the probe one.
  std::string plugin = kCommands;
};

// googletest finds this by argument lookup and shows the row's name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Drawing : public testing::TestWithParam<Case> {};

TEST_P(Drawing, IsWhatTheInputMakes) {
  const Case& c = GetParam();
  TempDir dir;
  hosttest::Outcome run = Drawn(dir, c.commands, c.answers, c.plugin);
  // Stops here on a failed run, so the drawing is not compared when the error text is what
  // matters.
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_EQ(Shapes(run.entities()), c.drawn);
  // The first warning is indexed only when the check fails, which means there is at least one.
  EXPECT_TRUE(run.Warnings().empty()) << run.Warnings()[0];
}

// The last point given is the last point any request or host command received, across
// commands; the origin before the first.
const Case kPoints[] = {
    {"RelativeFromThePointBefore", {"LINE"}, "point 1,1\npoint @2,3\npoint @ -1 , 0\ndefault\n",
     {"line 1,1 3,4", "line 3,4 2,4"}},
    {"PolarInDegreesRightAnglesExactly", {"LINE"}, "point 1,1\npoint @2<90\npoint @2<180\npoint @1<-450\ndefault\n",
     {"line 1,1 1,3", "line 1,3 -1,3", "line -1,3 -1,2"}},
    {"PolarAtAnyAngle", {"LINE"}, "point 0,0\npoint @2<60\ndefault\n", {"line 0,0 1,1.73205"}},
    {"BeforeAnyPointFromTheOrigin", {"LINE"}, "point @2,3\npoint @1<0\ndefault\n", {"line 2,3 3,3"}},
    {"AcrossCommands", {"LINE", "CIRCLE"}, "point 0,0\npoint 5,0\ndefault\npoint @0,5\ndouble 1\n",
     {"line 0,0 5,0", "circle 5,5"}},
    {"ThroughAPluginsRequests", {"probe_rubber", "probe_rubber"}, "point 1,1\ndrag 2,2\npoint @3<0\npoint @0,1\npoint @1,0\n",
     {"line 1,1 4,1", "line 4,2 5,2"}, kProbe},
    {"InAScriptLine", {"TEXT", "TXTEXEC"}, "string LINE 1,1 @2,0 @0,2\npoint 9,9\nentity 1\ndefault\n",
     {"text LINE 1,1 @2,0 @0,2 9,9", "line 1,1 3,1", "line 3,1 3,3"}},
    {"APluginsScriptPointCounts", {"HC_PARTIAL"}, "point @2,0\ndefault\n", {"line 1,1 3,1"}},
};

// The row's name becomes the end of the test's name, so it must be unique in its table and hold
// only letters, digits and underscores. A trace of the right angle row: from 1,1 the answer @2<90
// gives 1,3, then @2<180 gives -1,3, and @1<-450 points the same way as -90 and gives -1,2.
INSTANTIATE_TEST_SUITE_P(Points, Drawing, testing::ValuesIn(kPoints),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Each command that changes something is one step; UNDO takes back the last, REDO puts back the
// one undone last, and a command that changes something drops what was undone.
const Case kUndo[] = {
    {"UndoTwiceThenRedo", {"LINE", "CIRCLE", "TEXT", "UNDO", "UNDO", "REDO"},
     "point 0,0\npoint 1,0\ndefault\npoint 5,5\ndouble 1\nstring T\npoint 2,2\n", {"line 0,0 1,0", "circle 5,5"}},
    {"ANewCommandDropsWhatWasUndone", {"LINE", "UNDO", "CIRCLE", "REDO"}, "point 0,0\npoint 1,0\ndefault\npoint 5,5\ndouble 1\n",
     {"circle 5,5"}},
    {"ACommandThatChangesNothingIsNoStep", {"LINE", "LINE", "UNDO", "REDO", "UNDO"}, "point 0,0\npoint 1,0\ndefault\ncancel\n",
     {}},
    {"AHostCommandsColour", {"COLOR", "LINE", "UNDO", "UNDO", "LINE"},
     "string red\npoint 0,0\npoint 1,0\ndefault\npoint 0,0\npoint 2,0\ndefault\n", {"line 0,0 2,0"}},
    {"OnlyTheLastCommandNotTheColourBefore", {"COLOR", "LINE", "UNDO", "LINE"},
     "string red\npoint 0,0\npoint 1,0\ndefault\npoint 0,0\npoint 2,0\ndefault\n", {"line 0,0 2,0 c1"}},
    // probe_shapes makes entities of every call and sets the colour of new ones to 2.
    {"APluginsCommandAndTheColourItSet", {"probe_shapes", "UNDO", "TEXT"}, "string T\npoint 1,1\n", {"text T 1,1"},
     kProbe},
    {"AMenuItem", {"HC_MENU", "MENU:Lines", "UNDO"}, "default\n", {}},
    {"ThePastedBoxIsTheOneBefore", {"BTEXT", "BTEXT", "UNDO", "PASTEBOXEDTEXT"},
     "string A\npoint 0,10\nstring B\npoint 50,10\npoint 20,0\n",
     {"text A 1.25,6.25", "polyline 0,5 4.375,5 4.375,10 0,10", "text A 21.25,-3.75",
      "polyline 20,-5 24.375,-5 24.375,0 20,0"}},
};

// The prefix keeps these apart from the Points rows of the same fixture. In UndoTwiceThenRedo the
// text and then the circle are taken back, and REDO returns the circle, the one undone last. In
// the pasted box row the second box is gone, so the first is pasted, moved by 20,-10: its text
// goes from 1.25,6.25 to 21.25,-3.75.
INSTANTIATE_TEST_SUITE_P(Undo, Drawing, testing::ValuesIn(kUndo),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A command undone, and undone and redone, leaves the drawing byte for byte as before it, and
// as after it: the entities erased or moved come back with their ids, in their order.
TEST(Undo, PutsTheDrawingBackByteForByte) {
  struct Back {
    const char* name;
    std::vector<std::string> before, with;  // with: before, then the command undone (and redone)
    const char* answers;                    // of with, after the lines
    const char* before_answers = "";        // of before, after the lines
  };
  // Four points make three lines. Both runs of a row start with these answers, so they begin from
  // the same drawing.
  const char* lines = "point 0,0\npoint 1,0\npoint 1,1\npoint 0,1\ndefault\n";
  const Back cases[] = {
      {"Erase", {"LINE"}, {"LINE", "ERASE", "UNDO"}, "entity 1\nentity 3\ndefault\n"},
      {"Move", {"LINE"}, {"LINE", "MOVE", "UNDO"}, "entity 2\ndefault\npoint 0,0\npoint 5,5\n"},
      {"EraseRedone", {"LINE", "ERASE"}, {"LINE", "ERASE", "UNDO", "REDO"}, "entity 2\ndefault\n",
       "entity 2\ndefault\n"},
      {"Offset", {"LINE"}, {"LINE", "OFFSET", "UNDO"}, "kword THROUGH\nentity 1\npoint 0,3\ndefault\n"},
  };
  for (const Back& c : cases) {
    SCOPED_TRACE(c.name);
    // Both runs share this directory, which is why their SVG files need different names.
    TempDir dir;
    const std::string answers = std::string(lines) + c.answers;
    hosttest::Outcome with = hosttest::RunDrawnIn(dir.path(), {"--svg", "with.svg"}, kCommands, c.with, answers);
    ASSERT_EQ(with.status(), 0) << with.run.err;
    hosttest::Outcome before = hosttest::RunDrawnIn(dir.path(), {"--svg", "before.svg"}, kCommands, c.before,
                                                    std::string(lines) + c.before_answers);
    ASSERT_EQ(before.status(), 0) << before.run.err;
    // The whole JSON is compared as text, so a changed id or a different order of entities fails
    // here, though Shapes would not show the id.
    EXPECT_EQ(with.drawing.dump(), before.drawing.dump());
    EXPECT_EQ(testutil::ReadFile(dir.path() + "/with.svg"), testutil::ReadFile(dir.path() + "/before.svg"));
  }
}

TEST(Undo, SaysWhatItDidAndNothingToUndoIsNoError) {
  TempDir dir;
  // The first UNDO comes before anything is drawn and the last REDO after everything is back, so
  // both ends of the history are reached in one run.
  hosttest::Outcome run = Drawn(dir, {"UNDO", "LINE", "UNDO", "REDO", "REDO"}, "point 0,0\npoint 1,0\ndefault\n");
  ASSERT_EQ(run.status(), 0) << run.run.err;
  // One unbroken stretch of output is matched, which fixes the order of the messages among the
  // prompts as well as their words.
  EXPECT_TRUE(Contains(run.run.out,
                       "UNDO: nothing to undo\nFirst point: 0,0\nNext point: 1,0\nNext point: (Enter: end)\n"
                       "UNDO: LINE undone\nREDO: LINE redone\nREDO: nothing to redo\n"))
      << run.run.out;
  EXPECT_TRUE(run.Warnings().empty());
  EXPECT_EQ(run.HostNotes("UNDO: LINE undone").size(), 1u);
  EXPECT_EQ(Shapes(run.entities()), std::vector<std::string>{"line 0,0 1,0"});
}

TEST(Undo, IsNotRunInsideAPluginsCommand) {
  TempDir dir;
  // The line drawn first gives the UNDO inside HC_UNDO something it could take back; that the line
  // is still there shows that it took back nothing.
  hosttest::Outcome run = Drawn(dir, {"LINE", "HC_UNDO"}, "point 5,5\npoint 6,5\ndefault\n");
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_EQ(Shapes(run.entities()), (std::vector<std::string>{"line 5,5 6,5", "line 0,0 3,0"}));
  ASSERT_EQ(run.Warnings().size(), 1u);
  EXPECT_TRUE(Contains(run.Warnings()[0], "UNDO is not run inside a plug-in's command")) << run.Warnings()[0];
  // The plug-in's command as a whole is undone by the next UNDO.
  hosttest::Outcome undone = Drawn(dir, {"LINE", "HC_UNDO", "UNDO"}, "point 5,5\npoint 6,5\ndefault\n");
  // The plug-in's own line, 0,0 to 3,0, is gone and the user's line stays, so one UNDO covers
  // exactly the plug-in's command.
  EXPECT_EQ(Shapes(undone.entities()), std::vector<std::string>{"line 5,5 6,5"});
}

// Points written wrong, or that come out beyond the coordinate limit, are answers errors that
// say what a point is.
TEST(Points, MalformedOrTooFarAreAnswersErrors) {
  struct Bad {
    const char* answers;
    const char* error;
  };
  // Each error is a fragment looked for in the error output. The last two rows differ in when the
  // limit is met: 1e308 is too large as written, while 999999999999999 and 10 are each within 1e15
  // and only their sum, 1000000000000009, is beyond it, so that message also names the command and
  // its prompt.
  const Bad cases[] = {
      {"point @\n", "answers line 1: malformed answer \"point @\" (a point is X,Y[,Z], @DX,DY[,DZ] or @D<A"},
      {"point @1\n", "malformed answer \"point @1\""},
      {"point @1<\n", "malformed answer \"point @1<\""},
      {"point @<90\n", "malformed answer \"point @<90\""},
      {"point @1<2<3\n", "malformed answer \"point @1<2<3\""},
      {"point @1,2<3\n", "malformed answer \"point @1,2<3\""},
      {"point @@1,2\n", "malformed answer \"point @@1,2\""},
      {"point 0,0\ndrag @1,1\n", "answers line 2: malformed answer \"drag @1,1\" (a drag is X,Y[,Z])"},
      {"point @1e308<0\n", "answers line 1: a number beyond the coordinate limit of 1e15 in \"point @1e308<0\""},
      {"point 999999999999999,0\npoint @10,0\n",
       "answers line 2: LINE \"Next point:\": \"point @10,0\": the point comes out beyond the coordinate limit of 1e15"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.answers);
    TempDir dir;
    hosttest::Outcome run = Drawn(dir, {"LINE"}, c.answers);
    EXPECT_EQ(run.status(), 3);
    EXPECT_TRUE(Contains(run.run.err, c.error)) << run.run.err;
  }
}

TEST(Points, TheJournalSaysWhatWasGivenAndWhatItCameTo) {
  TempDir dir;
  hosttest::Outcome run = Drawn(dir, {"LINE"}, "point 1,2\npoint @3<90\ndefault\n");
  ASSERT_EQ(run.status(), 0) << run.run.err;
  const std::vector<json> resolved = run.HostNotes("point resolved");
  // Two points are given but just one note is expected: the absolute 1,2 needs no resolving.
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(resolved[0]["given"], "point @3<90");
  EXPECT_EQ(resolved[0]["from"], json::array({1, 2, 0}));
  // Compared exactly, not at the six digits of Shapes, so a rounding residue in x from the cosine
  // of 90 degrees would fail.
  EXPECT_EQ(resolved[0]["point"], json::array({1, 5, 0}));
  EXPECT_TRUE(Contains(run.run.out, "Next point: 1,5\n")) << run.run.out;
}

}  // namespace
