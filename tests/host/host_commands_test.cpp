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

const std::string kPlugin = korvane_paths::kHostCommandsPlugin;

std::string Num(double v) {
  std::ostringstream s;
  // Values within 1e-9 of zero are written as 0, which also prevents "-0". The stream's default
  // format drops trailing zeros, so 10.0 gives "10" and 2.5 gives "2.5".
  s << (std::abs(v) < 1e-9 ? 0.0 : v);
  return s.str();
}

// Each entity of the drawing in a few words: "line 0,0 10,0", "text Hello 1,2 h2.5".
std::vector<std::string> Summary(const json& entities) {
  std::vector<std::string> out;
  for (const json& e : entities) {
    // at() throws when the key is absent, so type and points are required of every entity. Text
    // and height are optional and are tested for before they are read.
    std::string s = e.at("type").get<std::string>();
    if (e.contains("text")) s += " " + e["text"].get<std::string>();
    for (const json& p : e.at("points")) s += " " + Num(p[0].get<double>()) + "," + Num(p[1].get<double>());
    if (e.contains("height")) s += " h" + Num(e["height"].get<double>());
    out.push_back(s);
  }
  return out;
}

// Runs the commands on the test plug-in inside dir and asks for the drawing, which the tests read
// through entities(). The answers hold one reply per line, in the order of the prompts.
hosttest::Outcome Drawn(const TempDir& dir, const std::vector<std::string>& commands, const std::string& answers,
                       const std::vector<std::string>& options = {}) {
  hosttest::Request request = hosttest::MakeRequest(kPlugin, commands, answers, options);
  request.drawing = true;
  request.cwd = dir.path();
  return hosttest::Run(request);
}

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
struct Case {
  const char* name;
  std::vector<std::string> commands;
  const char* answers;
  std::vector<std::string> drawn;
  std::vector<std::string> options = {};
};

// Answers are used up in order. In the first case three points give two lines, the second starting
// where the first ended, and "default" stands for Enter and ends the command. With "--mm 2" the
// text height goes from 2.5 to 5. Where a script or menu item gives the first points, the answers
// hold only the rest: HC_PARTIAL supplies 1,1 and the user 3,4.
const Case kCases[] = {
    {"LineUntilEnter", {"line"}, "point 0,0\npoint 10,0\npoint 10,5\ndefault\n",
     {"line 0,0 10,0", "line 10,0 10,5"}},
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
};

class HostCommandCase : public testing::TestWithParam<Case> {};

TEST_P(HostCommandCase, MakesWhatItsInputSays) {
  const Case& c = GetParam();
  TempDir dir;
  hosttest::Outcome run = Drawn(dir, c.commands, c.answers, c.options);
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_EQ(Summary(run.entities()), c.drawn);
  // The message is evaluated only when the check fails, so Warnings()[0] is not reached with an
  // empty list.
  EXPECT_TRUE(run.Warnings().empty()) << run.Warnings()[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, HostCommandCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(HostCommands, PromptsAreShownAndJournaledWithTheAnswers) {
  TempDir dir;
  hosttest::Outcome run = Drawn(dir, {"LINE"}, "point 0,0\npoint 1,1\ndefault\n");
  ASSERT_EQ(run.status(), 0) << run.run.err;
  // Each answer is echoed after its prompt, and Enter is shown as what it does at that prompt.
  EXPECT_TRUE(Contains(run.run.out, "First point: 0,0\nNext point: 1,1\nNext point: (Enter: end)\n")) << run.run.out;
  const std::vector<json> inputs = run.HostNotes("input");
  // Two points and the closing Enter make three inputs. The check is fatal because the lines below
  // index them.
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[1]["command"], "LINE");
  EXPECT_EQ(inputs[1]["prompt"], "Next point:");
  EXPECT_EQ(inputs[2]["answer"], "default");
}

TEST(HostCommands, APluginsOwnCommandOfTheSameNameWins) {
  TempDir dir;
  // The same name is reached in two ways, typed as a command and through a menu item, and both
  // must find the plug-in's command. The prompt is one that only the plug-in gives, and the empty
  // drawing shows that nothing was drawn.
  for (const std::vector<std::string>& commands : {std::vector<std::string>{"TXTBOX"}, {"HC_MENU", "MENU:Own"}}) {
    hosttest::Outcome run = Drawn(dir, commands, "");
    ASSERT_EQ(run.status(), 0) << run.run.err;
    EXPECT_EQ(run.Prompts(), std::vector<std::string>{"the plug-in's TXTBOX"});
    EXPECT_TRUE(run.entities().empty());
  }
}

TEST(HostCommands, AScriptLineThatIsNotWhatItAsksForEndsTheCommandWithAWarning) {
  TempDir dir;
  hosttest::Outcome run = Drawn(dir, {"HC_BAD"}, "");
  // The refused script line costs a warning, not the run: the status stays 0 and nothing is drawn.
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_TRUE(run.entities().empty());
  ASSERT_EQ(run.Warnings().size(), 1u);
  EXPECT_TRUE(Contains(run.Warnings()[0], "LINE: \"north\" is not a point for \"Next point:\"")) << run.Warnings()[0];
}

TEST(HostCommands, UnknownNamesAndAnswersThatDoNotFitAreErrors) {
  TempDir dir;
  hosttest::Outcome unknown = Drawn(dir, {"NOSUCH"}, "");
  // Status 2 stands for a name the host does not know, command or menu item, and 3 for an answer
  // that does not fit its prompt.
  EXPECT_EQ(unknown.status(), 2);
  EXPECT_TRUE(Contains(unknown.run.err, "unknown command NOSUCH")) << unknown.run.err;
  hosttest::Outcome item = Drawn(dir, {"HC_MENU", "MENU:Nope"}, "");
  EXPECT_EQ(item.status(), 2);
  EXPECT_TRUE(Contains(item.run.err, "unknown menu item Nope")) << item.run.err;
  // The text takes no Enter: the answers file is wrong.
  hosttest::Outcome enter = Drawn(dir, {"TEXT"}, "default\n");
  EXPECT_EQ(enter.status(), 3);
  EXPECT_TRUE(Contains(enter.run.err, "TEXT \"Text:\" cannot take \"default\"")) << enter.run.err;
}

}  // namespace
