// The host commands through the real program: each with its prompts, Enter and cancel, run
// from a COMMAND of the command line, a plug-in's scripts and a tool-menu item.
#include <sstream>

#include <gtest/gtest.h>

#include "hostsim_driver.h"
#include "korvane_paths.h"
#include "testutil.h"

using hosttest::json;
using testutil::Contains;
using testutil::TempDir;

namespace {

// The default plug-in of the runs below, and the source of the HC_ commands; a test that needs
// another one passes it to Drawn or names it in its case.
const std::string kPlugin = korvane_paths::kHostCommandsPlugin;

std::string Num(double v) {
  std::ostringstream s;
  // The stream prints six significant digits, so 0.30000000000000004 reads 0.3. Anything within
  // 1e-9 of zero becomes a plain 0, since rounding could otherwise leave "-0" or "1e-17" in an
  // expected text.
  s << (std::abs(v) < 1e-9 ? 0.0 : v);
  return s.str();
}

// Each entity of the drawing in a few words: "line 0,0 10,0", "text Hello 1,2 h2.5".
std::vector<std::string> Summary(const json& entities) {
  std::vector<std::string> out;
  for (const json& e : entities) {
    std::string s = e.at("type").get<std::string>();
    if (e.contains("text")) s += " " + e["text"].get<std::string>();
    // Only x and y are kept, so a wrong z would not show in a summary.
    for (const json& p : e.at("points")) s += " " + Num(p[0].get<double>()) + "," + Num(p[1].get<double>());
    if (e.contains("height")) s += " h" + Num(e["height"].get<double>());
    const std::string type = e.at("type");
    if (type == "circle" || type == "arc") s += " r" + Num(e["radius"].get<double>());
    if (type == "arc") s += " " + Num(e["start"].get<double>()) + ".." + Num(e["end"].get<double>());
    if (type == "trace" || type == "polyline") s += " w" + Num(e["width"].get<double>());
    // Start and end width are joined by a dash: a polyline from 0.4 to 0 reads "w0.4-0". A trace
    // has the first number only.
    if (type == "polyline") s += "-" + Num(e["end_width"].get<double>()) + (e["closed"].get<bool>() ? " closed" : "");
    // 7 is the colour entities have when no COLOR came before, so it is left out and only a
    // changed colour is spelled out, as in "c1" for red.
    if (e.at("color") != 7) s += " c" + Num(e["color"].get<double>());
    out.push_back(s);
  }
  return out;
}

hosttest::Outcome Drawn(const TempDir& dir, const std::vector<std::string>& commands, const std::string& answers,
                       const std::vector<std::string>& options = {}, const std::string& plugin = kPlugin) {
  // RunDrawnIn takes the options before the plug-in, while this helper puts the commands and
  // answers first so that the two rarer arguments can be left off.
  return hosttest::RunDrawnIn(dir.path(), options, plugin, commands, answers);
}

// One run and the drawing it must leave. The answers are one stream that all the commands draw
// from in turn, and drawn holds the Summary line of each entity in drawing order, so an extra,
// missing or reordered entity fails the case.
struct Case {
  const char* name;
  std::vector<std::string> commands;
  const char* answers;
  std::vector<std::string> drawn;
  std::vector<std::string> options = {};
  std::string plugin = kPlugin;  // the test plug-in has a TXTBOX of its own
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages;
// without it the parameter would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The box numbers follow from a text 2.5 high, 1.875 per character and a margin of 1.25. "Name" is
// 4 x 1.875 + 2 x 1.25 = 10 wide and 2.5 + 2 x 1.25 = 5 high, so from the corner 0,10 the box
// reaches 10,5 and the text starts at 1.25,6.25. Further lines lie 4 lower: -3.75, then -7.75,
// with the bottom edge at -9. A move adds second point minus base point: 1,1 to 6,-1 shifts by
// 5,-2 and takes the text from 2,2 to 7,0.
const Case kCases[] = {
    {"LineUntilEnter", {"line"}, "point 0,0\npoint 10,0\npoint 10,5\ndefault\n",
     {"line 0,0 10,0", "line 10,0 10,5"}},
    {"LineUnderARubberBand", {"LINE"}, "point 0,0\ndrag 3,3\ndrag 4,4\npoint 5,5\ndefault\n", {"line 0,0 5,5"}},
    {"BoxedTextUnderARubberBand", {"BTEXT"}, "string N\ndrag 1,1\npoint 0,10\n",
     {"text N 1.25,6.25 h2.5", "polyline 0,5 4.375,5 4.375,10 0,10 w0-0 closed"}},
    {"LineCancelKeepsWhatItMade", {"LINE"}, "point 0,0\npoint 10,0\ncancel\n", {"line 0,0 10,0"}},
    {"LineEnterAtOnceMakesNothing", {"Line"}, "default\n", {}},
    {"TextIsTwoAndAHalfMillimetresHigh", {"TEXT"}, "string Hello world\npoint 1,2\n",
     {"text Hello world 1,2 h2.5"}},
    {"TextHeightFollowsMm", {"text"}, "string A\npoint 0,0\n", {"text A 0,0 h5"}, {"--mm", "2"}},
    {"TextCancelled", {"TEXT"}, "string A\ncancel\n", {}},
    {"WholeScriptsOfAPlugin", {"HC_SCRIPTS"}, "",
     {"line 0,0 10,0", "line 10,0 10,10", "text from a script 2,3 h2.5"}},
    {"APartScriptLeavesTheRestToTheUser", {"HC_PARTIAL"}, "point 3,4\ndefault\n", {"line 1,1 3,4"}},
    {"AMenuItemSkipsItsEmptyLinesAndAsksForTheRest", {"HC_MENU", "MENU:Lines"}, "point 5,0\ndefault\n",
     {"line 0,0 5,5", "line 5,5 5,0"}},
    {"AMenuItemWithAllItsInput", {"HC_MENU", "MENU:Hello"}, "point 7,7\n", {"text Hello 7,7 h2.5"}},
    {"EraseUntilEnter", {"LINE", "ERASE"}, "point 0,0\npoint 1,0\npoint 1,1\ndefault\nentity 1\ndefault\n",
     {"line 1,0 1,1"}},
    {"EraseCancelledErasesNothing", {"LINE", "ERASE"}, "point 0,0\npoint 1,0\npoint 1,1\ndefault\nentity last\ncancel\n",
     {"line 0,0 1,0", "line 1,0 1,1"}},
    {"MoveEntitiesByBaseAndSecondPoint", {"LINE", "TEXT", "MOVE"},
     "point 0,0\npoint 1,0\ndefault\nstring T\npoint 2,2\nentity 1\nentity 2\ndefault\npoint 1,1\npoint 6,-1\n",
     {"line 5,-2 6,-2", "text T 7,0 h2.5"}},
    {"MoveCancelledAtTheSecondPointMovesNothing", {"LINE", "MOVE"},
     "point 0,0\npoint 1,0\ndefault\nentity 1\ndefault\npoint 0,0\ncancel\n", {"line 0,0 1,0"}},
    {"ColorByNameThenTrace", {"COLOR", "TRACE"}, "string red\ndouble 0.5\npoint 0,0\npoint 4,0\ndefault\n",
     {"trace 0,0 4,0 w0.5 c1"}},
    {"BoxedTextIsTheTextInARectangle", {"BTEXT"}, "string Name\npoint 0,10\n",
     {"text Name 1.25,6.25 h2.5", "polyline 0,5 10,5 10,10 0,10 w0-0 closed"}},
    {"BoxedLinesTopToBottomInOneRectangle", {"BMTEXT"}, "string A\nstring BB\ndefault\npoint 0,0\n",
     {"text A 1.25,-3.75 h2.5", "text BB 1.25,-7.75 h2.5", "polyline 0,-9 6.25,-9 6.25,0 0,0 w0-0 closed"}},
    {"BoxedLinesEndAtAnEmptyLineToo", {"BMTEXT"}, "string A\nstring \npoint 0,0\n",
     {"text A 1.25,-3.75 h2.5", "polyline 0,-5 4.375,-5 4.375,0 0,0 w0-0 closed"}},
    {"BoxedLinesWithNoLineMakeNothing", {"BMTEXT"}, "default\n", {}},
    {"TextBoxFramesAnExistingText", {"TEXT", "TXTBOX"}, "string AB\npoint 0,0\nentity 1\n",
     {"text AB 0,0 h2.5", "polyline -1.25,-1.25 5,-1.25 5,3.75 -1.25,3.75 w0-0 closed"},
     {},
     korvane_paths::kSamplecmdsPlugin},
    {"PasteBoxedTextCopiesTheLastBox", {"BTEXT", "PASTEBOXEDTEXT"}, "string Name\npoint 0,10\npoint 20,0\n",
     {"text Name 1.25,6.25 h2.5", "polyline 0,5 10,5 10,10 0,10 w0-0 closed", "text Name 21.25,-3.75 h2.5",
      "polyline 20,-5 30,-5 30,0 20,0 w0-0 closed"}},
    {"Circle", {"CIRCLE"}, "point 20,0\ndouble 5\n", {"circle 20,0 r5"}},
    {"CircleCancelledAtTheRadius", {"CIRCLE"}, "point 20,0\ncancel\n", {}},
    {"WidePolylineUntilEnter", {"PLINEVEC"}, "double 0.4\nint 0\npoint 0,0\npoint 10,0\npoint 10,10\ndefault\n",
     {"polyline 0,0 10,0 10,10 w0.4-0"}},
    {"WidePolylineCancelKeepsItsPoints", {"PLINEVEC"}, "double 1\ndouble 1\npoint 0,0\npoint 10,0\ncancel\n",
     {"polyline 0,0 10,0 w1-1"}},
    {"WidePolylineOfOnePointMakesNothing", {"PLINEVEC"}, "double 1\ndouble 1\npoint 0,0\ndefault\n", {}},
    {"ChangeText", {"TEXT", "TXTCHG"}, "string A\npoint 0,0\nentity last\nstring B\n", {"text B 0,0 h2.5"}},
    {"ChangeTextEnterKeepsIt", {"TEXT", "TXTCHG"}, "string A\npoint 0,0\nentity last\ndefault\n",
     {"text A 0,0 h2.5"}},
    {"ExecRunsATextAsACommandLine", {"TEXT", "TXTEXEC"}, "string LINE 0,0 2,2\npoint 9,9\nentity 1\ndefault\n",
     {"text LINE 0,0 2,2 9,9 h2.5", "line 0,0 2,2"}},
    {"ExecRunsAPluginsCommand", {"TEXT", "TXTEXEC"}, "string HC_PARTIAL\npoint 9,9\nentity 1\npoint 2,1\ndefault\n",
     {"text HC_PARTIAL 9,9 h2.5", "line 1,1 2,1"}},
    {"ChangeExecChangesThenRuns", {"TEXT", "TXTCHGEXEC"}, "string x\npoint 0,0\nentity 1\nstring TEXT hi 3,3\n",
     {"text TEXT hi 3,3 0,0 h2.5", "text hi 3,3 h2.5"}},
};

// The fixture has no state; it only ties the parameter type to the test.
class HostCommandCase : public testing::TestWithParam<Case> {};

TEST_P(HostCommandCase, MakesWhatItsInputSays) {
  const Case& c = GetParam();
  TempDir dir;
  hosttest::Outcome run = Drawn(dir, c.commands, c.answers, c.options, c.plugin);
  // ASSERT, because the drawing of a failed run says nothing about the commands, while standard
  // error tells why it failed.
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_EQ(Summary(run.entities()), c.drawn);
  // The streamed message is evaluated only when the expectation fails, that is when there is a
  // warning, so the index never meets an empty list.
  EXPECT_TRUE(run.Warnings().empty()) << run.Warnings()[0];
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HostCommandCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(HostCommands, PromptsAreShownAndJournaledWithTheAnswers) {
  TempDir dir;
  hosttest::Outcome run = Drawn(dir, {"LINE"}, "point 0,0\npoint 1,1\ndefault\n");
  ASSERT_EQ(run.status(), 0) << run.run.err;
  // Each answer is echoed behind its prompt, and an Enter shows as what it does at that point,
  // here "(Enter: end)", while the journal records it as "default".
  EXPECT_TRUE(Contains(run.run.out, "First point: 0,0\nNext point: 1,1\nNext point: (Enter: end)\n")) << run.run.out;
  const std::vector<json> inputs = run.HostNotes("input");
  // The three answers give three notes; the check comes before the indexing below, which needs
  // them all.
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[1]["command"], "LINE");
  EXPECT_EQ(inputs[1]["prompt"], "Next point:");
  EXPECT_EQ(inputs[2]["answer"], "default");
  // A point of LINE follows the cursor; the first one has nothing to show.
  EXPECT_EQ(Drawn(dir, {"LINE"}, "drag 1,1\n").status(), 3);
  // With a first point given, the same kind of drag is accepted. It gets a note of its own, and
  // the point after it still answers the prompt.
  hosttest::Outcome dragged = Drawn(dir, {"LINE"}, "point 0,0\ndrag 3,3\npoint 1,1\ndefault\n");
  ASSERT_EQ(dragged.HostNotes("drag").size(), 1u);
  EXPECT_EQ(dragged.HostNotes("drag")[0]["callback"], "host command");
}

TEST(HostCommands, APluginsOwnCommandOfTheSameNameWins) {
  TempDir dir;
  // The command is started once by name and once from a menu item, as both ways must find the
  // plug-in's command before the host's. The first element spells out its type so that the second
  // can be a bare list.
  for (const std::vector<std::string>& commands : {std::vector<std::string>{"TXTBOX"}, {"HC_MENU", "MENU:Own"}}) {
    hosttest::Outcome run = Drawn(dir, commands, "");
    ASSERT_EQ(run.status(), 0) << run.run.err;
    // The prompt tells which of the two commands ran: this text is the plug-in's, and the empty
    // drawing shows that no frame was made.
    EXPECT_EQ(run.Prompts(), std::vector<std::string>{"the plug-in's TXTBOX"});
    EXPECT_TRUE(run.entities().empty());
  }
}

TEST(HostCommands, AScriptLineThatIsNotWhatItAsksForEndsTheCommandWithAWarning) {
  TempDir dir;
  hosttest::Outcome run = Drawn(dir, {"HC_BAD"}, "");
  // A bad line in a plug-in's script leaves the exit status at 0, unlike an unfit answer from the
  // answers file, which ends the run with 3.
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_TRUE(run.entities().empty());
  ASSERT_EQ(run.Warnings().size(), 1u);
  EXPECT_TRUE(Contains(run.Warnings()[0], "LINE: \"north\" is not a point for \"Next point:\"")) << run.Warnings()[0];
}

// LAYER and COLOR as the page sends them: new entities take both, in a batch run too.
TEST(HostCommands, LayerAndColorSetWhatNewEntitiesTake) {
  TempDir dir;
  // The answers split up by command: point and radius for the first circle, 3 for LAYER, 1 for
  // COLOR, then point and radius for the second. The first circle is drawn before either setting
  // and so shows the defaults, layer 0 and colour 7, which must not change afterwards.
  hosttest::Outcome run = Drawn(dir, {"CIRCLE", "LAYER", "COLOR", "CIRCLE"},
                                "point 0,0\ndouble 1\nint 3\nstring 1\npoint 5,0\ndouble 2\n");
  ASSERT_EQ(run.status(), 0) << run.run.err;
  const json entities = run.entities();
  ASSERT_EQ(entities.size(), 2u);
  EXPECT_EQ(entities[0]["layer"], 0);
  EXPECT_EQ(entities[0]["color"], 7);
  EXPECT_EQ(entities[1]["layer"], 3);
  EXPECT_EQ(entities[1]["color"], 1);
  // One value below the range, one that is not whole, and one just past the top: 32767 is the last
  // layer, so 32768 is refused.
  for (const char* bad : {"int -1", "double 2.5", "int 32768"}) {
    hosttest::Outcome refused = Drawn(dir, {"LAYER"}, std::string(bad) + "\n");
    EXPECT_EQ(refused.status(), 3) << bad;
    EXPECT_TRUE(Contains(refused.run.err, "LAYER \"New layer (number):\": a layer is a whole number from 0 to 32767"))
        << bad << ": " << refused.run.err;
  }
}

TEST(HostCommands, UnknownNamesAndAnswersThatDoNotFitAreErrors) {
  TempDir dir;
  hosttest::Outcome unknown = Drawn(dir, {"NOSUCH"}, "");
  // Status 2 stands for a name that cannot be found, be it a command or a menu item; status 3
  // below stands for an answer that the prompt cannot take.
  EXPECT_EQ(unknown.status(), 2);
  EXPECT_TRUE(Contains(unknown.run.err, "unknown command NOSUCH")) << unknown.run.err;
  hosttest::Outcome item = Drawn(dir, {"HC_MENU", "MENU:Nope"}, "");
  EXPECT_EQ(item.status(), 2);
  EXPECT_TRUE(Contains(item.run.err, "unknown menu item Nope")) << item.run.err;
  // The text takes no Enter: the answers file is wrong.
  hosttest::Outcome enter = Drawn(dir, {"TEXT"}, "default\n");
  EXPECT_EQ(enter.status(), 3);
  EXPECT_TRUE(Contains(enter.run.err, "TEXT \"Text:\" cannot take \"default\"")) << enter.run.err;
  // Entity 1 is the line drawn just before, so the answer is well formed and names an existing
  // entity; it is refused for the entity's kind alone.
  hosttest::Outcome kind = Drawn(dir, {"LINE", "TXTCHG"}, "point 0,0\npoint 1,1\ndefault\nentity 1\n");
  EXPECT_EQ(kind.status(), 3);
  EXPECT_TRUE(Contains(kind.run.err, "entity 1 is a line, not a text")) << kind.run.err;
}

// OFFS of the sample plug-in: six copies through (0,0), (2,0) ... (10,0).
struct OffsCase {
  const char* name;
  std::vector<std::string> commands;
  const char* answers;  // draws the entity that OFFS then takes as the last one
  // The Summary lines of the six copies alone, without the entity they are made from.
  std::vector<std::string> offsets;
  const char* opened = nullptr;  // else a drawing opened with --open holds it
};

// The distance follows from the through point, not from the source's size. A circle about 20,0
// through 0,0 has radius 20, through 2,0 radius 18, and so on down to 10 through 10,0, whatever
// its own radius of 5. The arc keeps its centre and both angles in the same way. The upright line
// at x = 20 moves sideways onto x = 0, 2, 4 up to 10 and keeps its length. No command in the table
// draws an arc, so that case opens a drawing which already holds one.
const OffsCase kOffsCases[] = {
    {"Circle", {"CIRCLE"}, "point 20,0\ndouble 5\n",
     {"circle 20,0 r20", "circle 20,0 r18", "circle 20,0 r16", "circle 20,0 r14", "circle 20,0 r12",
      "circle 20,0 r10"}},
    {"Line", {"LINE"}, "point 20,-5\npoint 20,5\ndefault\n",
     {"line 0,-5 0,5", "line 2,-5 2,5", "line 4,-5 4,5", "line 6,-5 6,5", "line 8,-5 8,5", "line 10,-5 10,5"}},
    // A vertical polyline: each copy is the same polyline moved onto the through point.
    {"Polyline", {"PLINEVEC"}, "double 0.5\ndouble 0.5\npoint 20,-5\npoint 20,5\ndefault\n",
     {"polyline 0,-5 0,5 w0.5-0.5", "polyline 2,-5 2,5 w0.5-0.5", "polyline 4,-5 4,5 w0.5-0.5",
      "polyline 6,-5 6,5 w0.5-0.5", "polyline 8,-5 8,5 w0.5-0.5", "polyline 10,-5 10,5 w0.5-0.5"}},
    {"Arc", {}, "",
     {"arc 20,0 r20 0..1.5", "arc 20,0 r18 0..1.5", "arc 20,0 r16 0..1.5", "arc 20,0 r14 0..1.5",
      "arc 20,0 r12 0..1.5", "arc 20,0 r10 0..1.5"},
     "{\"entities\":[\n{\"id\":1,\"type\":\"arc\",\"points\":[[20,0,0]],\"color\":7,\"layer\":0,"
     "\"radius\":5,\"start\":0,\"end\":1.5}\n]}\n"},
};

class OffsOn : public testing::TestWithParam<OffsCase> {};

TEST_P(OffsOn, MakesSixCopiesThroughThePointsOfTheXAxis) {
  const OffsCase& c = GetParam();
  TempDir dir;
  // The parameter is const, so the list is copied before OFFS is added. OFFS has to come last,
  // since it takes the entity that the commands before it drew.
  std::vector<std::string> commands = c.commands;
  commands.push_back("OFFS");
  std::vector<std::string> options;
  // Only a case with a drawing of its own gets a file and the --open option; the others start from
  // an empty drawing.
  if (c.opened) {
    testutil::WriteFile(dir / "opened.json", c.opened);
    options = {"--open", dir / "opened.json"};
  }
  // The closing "entity last" is OFFS's own answer, added here so that the table holds only what
  // draws the source.
  hosttest::Outcome run =
      Drawn(dir, commands, std::string(c.answers) + "entity last\n", options, korvane_paths::kSamplecmdsPlugin);
  ASSERT_EQ(run.status(), 0) << run.run.err;
  std::vector<std::string> drawn = Summary(run.entities());
  // Seven are the source and its six copies. The source stands first, as the oldest entity, and is
  // taken off before the comparison.
  ASSERT_EQ(drawn.size(), 7u);
  drawn.erase(drawn.begin());
  EXPECT_EQ(drawn, c.offsets);
  EXPECT_TRUE(run.Warnings().empty()) << run.Warnings()[0];
}

INSTANTIATE_TEST_SUITE_P(Kinds, OffsOn, testing::ValuesIn(kOffsCases),
                         [](const testing::TestParamInfo<OffsCase>& i) { return std::string(i.param.name); });

TEST(HostCommands, OffsetOfAnEntityThatCannotBeOffsetWarnsAndMakesNothing) {
  TempDir dir;
  hosttest::Outcome run =
      Drawn(dir, {"TEXT", "OFFS"}, "string T\npoint 0,0\nentity last\n", {}, korvane_paths::kSamplecmdsPlugin);
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_EQ(run.entities().size(), 1u);
  // One warning for each of the six through points: a refused offset does not stop OFFS from
  // trying the next, and the text stays the only entity.
  ASSERT_EQ(run.Warnings().size(), 6u);
  EXPECT_TRUE(Contains(run.Warnings()[0], "OFFSET: entity 1 cannot be offset")) << run.Warnings()[0];
}

// Every item of the UML tool menu that names a host command, as a saved session replays it.
TEST(HostCommands, TheUmlMenusHostCommandItemsMakeWhatTheirNamesSay) {
  // The whole session is one run, so entity numbers and the last boxed text carry over from item
  // to item. Adding or dropping an item shifts every number used in the answers after it.
  TempDir dir;
  const std::vector<std::string> commands = {
      "UML_TOOLBAR",     "MENU:Line_#_1",         "MENU:Line_#_2",     "MENU:Line_#_3",
      "MENU:Line_#_4",   "MENU:BoxedText",        "MENU:BoxedMultilineText", "MENU:PasteBoxedText",
      "MENU:ChangeText", "MENU:FrameTextInRectBox", "MENU:ChangeExec",   "MENU:Exec"};
  // Entities count from 1 in the answers but from 0 in drawn, so entity 5 is drawn[4].
  // PasteBoxedText repeats the latest box, the multiline one, and that makes entity 10 the copy of
  // "Circle", which ChangeExec turns into a command line.
  const std::string answers =
      "point 0,0\npoint 10,0\ndefault\n"   // Line_#_1 .. 4: the widths come from the items
      "point 0,1\npoint 10,1\ndefault\n"
      "point 0,2\npoint 10,2\ndefault\n"
      "point 0,3\npoint 10,3\ndefault\n"
      "string Shape\npoint 0,20\n"          // BoxedText: entities 5 and 6
      "string Circle\nstring +radius\ndefault\npoint 20,20\n"  // BoxedMultilineText: 7 to 9
      "point 40,20\n"                         // PasteBoxedText: 10 to 12
      "entity 5\nstring Figure\n"            // ChangeText
      "entity 5\n"                            // FrameTextInRectBox: 13
      "entity 10\nstring CIRCLE 60,0 3\n"    // ChangeExec: runs the new text, a circle
      "entity 10\n";                          // Exec: the same circle again
  hosttest::Outcome run = Drawn(dir, commands, answers, {}, korvane_paths::kUmlkitPlugin);
  ASSERT_EQ(run.status(), 0) << run.run.err;
  const std::vector<std::string> drawn = Summary(run.entities());
  // Four lines, two entities of the boxed text, three of the multiline box, three pasted, one
  // frame and two circles make 15; the indexes below depend on it.
  ASSERT_EQ(drawn.size(), 15u);
  EXPECT_EQ(std::vector<std::string>(drawn.begin(), drawn.begin() + 4),
            (std::vector<std::string>{"polyline 0,0 10,0 w0.4-0.4", "polyline 0,1 10,1 w0.3-0.3",
                                      "polyline 0,2 10,2 w0.2-0.2", "polyline 0,3 10,3 w0.1-0.1"}));
  // The text reads "Figure" instead of "Shape" but keeps its place: the corner 0,20 plus the
  // margin, with the baseline 3.75 below the top.
  EXPECT_EQ(drawn[4], "text Figure 1.25,16.25 h2.5");
  EXPECT_EQ(drawn[6], "text Circle 21.25,16.25 h2.5");
  EXPECT_EQ(drawn[7], "text +radius 21.25,12.25 h2.5");
  // The paste moved the box from 20,20 to 40,20, so x grows by 20 from 21.25 to 41.25. Only the
  // first line's text was changed; "+radius" is still the copied one.
  EXPECT_EQ(drawn[9], "text CIRCLE 60,0 3 41.25,16.25 h2.5");
  EXPECT_EQ(drawn[10], "text +radius 41.25,12.25 h2.5");
  // The frame of "Figure": 6 characters of 1.875, margins of 1.25.
  EXPECT_EQ(drawn[12], "polyline 0,15 13.75,15 13.75,20 0,20 w0-0 closed");
  // The two equal circles come from the same text, run once by ChangeExec and once by Exec.
  EXPECT_EQ(drawn[13], "circle 60,0 r3");
  EXPECT_EQ(drawn[14], "circle 60,0 r3");
  EXPECT_TRUE(run.Warnings().empty()) << run.Warnings()[0];
}

TEST(HostCommands, PastingBeforeAnyBoxedTextWarnsAndMakesNothing) {
  TempDir dir;
  // A run of its own with no BTEXT or BMTEXT before the paste, so there is no last box to copy.
  // The answers can stay empty, and the run still ends with status 0.
  hosttest::Outcome run = Drawn(dir, {"PASTEBOXEDTEXT"}, "");
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_TRUE(run.entities().empty());
  ASSERT_EQ(run.Warnings().size(), 1u);
  EXPECT_TRUE(Contains(run.Warnings()[0], "no boxed text to paste")) << run.Warnings()[0];
}

}  // namespace
