// Numbers beyond the coordinate limit (1e15) from every way into a drawing: the answers file,
// a host command's script line, a plug-in's entities and sets, a drawing opened. Each is refused, and
// no drawing file is written with a number that is not one (an SVG of width="null").
#include <cctype>

#include <gtest/gtest.h>

#include "hostsim_driver.h"
#include "korvane_paths.h"
#include "testutil.h"

using hosttest::json;
using testutil::Contains;
using testutil::TempDir;

namespace {

struct Case {
  const char* name;
  std::vector<std::string> commands;
  const char* answers;
  int status;
  const char* message;  // on standard error
  size_t entities = 0;  // left in the drawing, when it runs to its end
  std::string plugin = korvane_paths::kHostCommandsPlugin;
  const char* opened = nullptr;  // the file opened with --open, "big.json" or "big.dxf"
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Whether the text holds null, inf or nan as a word of its own, in any case: how the writers
// would write a number that is none.
bool HoldsNonNumber(const std::string& text) {
  std::string word;
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? (char)std::tolower((unsigned char)text[i]) : ' ';
    if (std::isalpha((unsigned char)c)) {
      word += c;
      continue;
    }
    if (word == "null" || word == "inf" || word == "nan") return true;
    word.clear();
  }
  return false;
}

const char kBigJson[] =
    "{\"entities\":[\n{\"id\":1,\"type\":\"line\",\"points\":[[0,0,0],[1e308,0,0]],\"color\":7,\"layer\":0}\n]}\n";
const char kBigDxf[] = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1e308\n21\n-1e308\n0\nENDSEC\n0\nEOF\n";

const Case kCases[] = {
    {"AnAnswersPoint", {"LINE"}, "point 1e308,0\npoint 0,0\ndefault\n", 3,
     "answers line 1: a number beyond the coordinate limit of 1e15 in \"point 1e308,0\""},
    {"AnAnswersDistance", {"CIRCLE"}, "point 0,0\ndouble 1e300\n", 3,
     "answers line 2: a number beyond the coordinate limit of 1e15 in \"double 1e300\""},
    {"APolarDistance", {"LINE"}, "point 0,0\npoint @1e308<0\n", 3,
     "answers line 2: a number beyond the coordinate limit of 1e15 in \"point @1e308<0\""},
    {"AScriptLine", {"TEXT", "TXTEXEC"}, "string CIRCLE 0,0 1e300\npoint 1,1\nentity 1\n", 0,
     "\"1e300\" is not a number for \"Radius:\"", 1},
    {"AScriptLinesPoint", {"TEXT", "TXTEXEC"}, "string LINE 0,0 -1e16,0\npoint 1,1\nentity 1\n", 0,
     "\"-1e16,0\" is not a point for \"Next point:\"", 1},
    {"AMoveBeyondIt", {"LINE", "MOVE"},
     "point 0,0\npoint 999999999999999,0\ndefault\nentity 1\ndefault\npoint 0,0\npoint 999999999999999,0\n", 0,
     "MOVE: entity 1 would come to lie beyond the coordinate limit of 1e15; not moved", 1},
    {"APluginsEntities", {"probe_huge"}, "", 0,
     "ads_mkeLine: a number beyond the coordinate limit of 1e15 (point 2 x 1e+308); no entity made", 2,
     korvane_paths::kHostsimProbePlugin},
    {"APluginsSetMovedAndTurned", {"probe_huge_move"}, "", 0,
     "ads_move_SelSet: entity 1 would come to lie beyond the coordinate limit of 1e15 (point 1 x 1e+308); the set is "
     "left as it was",
     1, korvane_paths::kHostsimProbePlugin},
    {"AJsonDrawingOpened", {}, "", 5,
     "cannot open big.json: the drawing's entity 1 has a number beyond the coordinate limit of 1e15: point 2 x 1e+308",
     0, korvane_paths::kHostCommandsPlugin, "big.json"},
    {"ADxfDrawingOpened", {}, "", 5,
     "cannot open big.dxf: the drawing's entity 1 has a number beyond the coordinate limit of 1e15: point 2 x 1e+308",
     0, korvane_paths::kHostCommandsPlugin, "big.dxf"},
};

class BeyondTheLimit : public testing::TestWithParam<Case> {};

TEST_P(BeyondTheLimit, IsRefusedAndEveryFileHoldsNumbers) {
  const Case& c = GetParam();
  TempDir dir;
  std::vector<std::string> options = {"--svg", "d.svg", "--dxf", "d.dxf", "--sld", "d.sld"};
  if (c.opened) {
    testutil::WriteFile(dir / c.opened, std::string(c.opened) == "big.json" ? kBigJson : kBigDxf);
    options.insert(options.end(), {"--open", c.opened});
  }
  hosttest::Request request = hosttest::MakeRequest(c.plugin, c.commands, c.answers, options);
  request.cwd = dir.path();
  request.drawing = c.status != 5;
  const hosttest::Outcome run = hosttest::Run(request);
  EXPECT_EQ(run.status(), c.status) << run.run.err;
  EXPECT_TRUE(Contains(run.run.err, c.message)) << run.run.err;
  if (c.status == 5) return;  // nothing is written
  if (c.status == 0) {
    EXPECT_EQ(run.entities().size(), c.entities);
  }
  // A number that is none shows as null, inf or nan in the SVG, the DXF and the JSON drawing.
  EXPECT_FALSE(HoldsNonNumber(testutil::ReadFile(dir / "d.svg"))) << testutil::ReadFile(dir / "d.svg");
  EXPECT_FALSE(HoldsNonNumber(testutil::ReadFile(dir / "d.dxf")));
  EXPECT_FALSE(HoldsNonNumber(run.drawing.dump())) << run.drawing.dump();
  EXPECT_GT(testutil::ReadFile(dir / "d.sld").size(), 31u);
}

INSTANTIATE_TEST_SUITE_P(Cases, BeyondTheLimit, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The limit itself is a coordinate like any other, and a drawing there is written and read back.
TEST(AtTheLimit, IsDrawnWrittenAndOpenedAgain) {
  TempDir dir;
  const hosttest::Outcome run = hosttest::RunDrawnIn(dir.path(), {"--svg", "d.svg", "--dxf", "d.dxf"},
                                                     korvane_paths::kHostCommandsPlugin, {"LINE"},
                                                     "point -1e15,-1e15\npoint 1e15,1e15\ndefault\n");
  ASSERT_EQ(run.status(), 0) << run.run.err;
  EXPECT_TRUE(Contains(testutil::ReadFile(dir / "d.svg"), "<line ")) << testutil::ReadFile(dir / "d.svg");
  for (const std::string& file : {dir / "d.dxf", run.dir + "/drawing.json"}) {
    SCOPED_TRACE(file);
    const testutil::RunResult again = dir.Run({korvane_paths::kHostsim, "--open", file, "--drawing", "again.json"});
    ASSERT_TRUE(again.exited && again.exit_code == 0) << again.err;
    EXPECT_EQ(json::parse(testutil::ReadFile(dir / "again.json"))["entities"][0]["points"],
              json::parse("[[-1e15,-1e15,0],[1e15,1e15,0]]"));
  }
}

}  // namespace
