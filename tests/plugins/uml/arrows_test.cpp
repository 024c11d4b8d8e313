// The relationship arrows and the arrow shapes, drawn through the stand-in host: every vertex
// of every kind, the preview, polyline mode, colour and layer, and each way to cancel.
#include <gtest/gtest.h>

#include <set>

#include "geometry.h"
#include "umlkit_host.h"

namespace umltest {
namespace {

// ---- The shapes in their own frame (D the length, sizes in drawing units) ----

std::vector<ExpectedEntity> Inheritance(double D, double mm) {
  // The line from the origin meets the triangle at its apex, and the base stands at D. With D =
  // 100 and mm = 1 the apex is at 85 and the base runs from 7.5 to -7.5. A D below 15 mm puts the
  // apex behind the origin: D = 10 gives -5.
  const double apex = D - 15 * mm, half = 7.5 * mm;
  return {{"line", {{0, 0}, {apex, 0}}},
          {"line", {{apex, 0}, {D, half}}},
          {"line", {{apex, 0}, {D, -half}}},
          {"line", {{D, half}, {D, -half}}}};
}

// Texts on the right-hand side (across < 0) looking from the owner toward the linked point.
std::vector<ExpectedEntity> Association(double D, double mm, const char* begin, const char* end) {
  // The diamond takes the first 14 mm, and the line goes from its far corner to D. For D = 100 and
  // mm = 1 the texts are at 14,-7 and 93,-7. If D is 10, the line runs backwards from 14 to 10 and
  // the end text is placed at x = 3.
  const double c = 7 * mm, far = 14 * mm, side = 5 * mm, off = 7 * mm;
  return {{"line", {{0, 0}, {c, side}}},
          {"line", {{c, side}, {far, 0}}},
          {"line", {{far, 0}, {c, -side}}},
          {"line", {{c, -side}, {0, 0}}},
          {"line", {{far, 0}, {D, 0}}},
          {"text", {{far, -off}}, begin, 5 * mm},
          {"text", {{D - off, -off}}, end, 5 * mm}};
}

std::vector<ExpectedEntity> WideArrow(double D, double L, double W) {
  // L is both the length and the full width of the head, and W is the width of the shaft. Unlike
  // the two functions above, these shapes take sizes already in drawing units, so a case at 2
  // units per millimetre must pass doubled values.
  return {{"trace", {{0, 0}, {D - L, 0}}, "", W},
          {"solid", {{D - L, L / 2}, {D - L, -L / 2}, {D, 0}}}};
}

std::vector<ExpectedEntity> ThinArrow(double D, double L, double W) {
  // Here W is half the shaft's width. With D = 100, L = 30.6 and W = 9 the head starts at 69.4,
  // the shaft's edges are at 9 and -9, and the head's corners at 15.3 and -15.3. The eight lines
  // are listed in the order in which they are made, which does not run around the outline.
  const double b = D - L;
  return {{"line", {{0, 0}, {0, -W}}},         {"line", {{0, -W}, {b, -W}}},
          {"line", {{b, W}, {0, W}}},          {"line", {{0, W}, {0, 0}}},
          {"line", {{b, L / 2}, {b, W}}},      {"line", {{b, -L / 2}, {b, -W}}},
          {"line", {{b, -L / 2}, {D, 0}}},     {"line", {{D, 0}, {b, L / 2}}}};
}

std::vector<ExpectedEntity> StdOpen(double D, double L, double W) {
  // W is half the width of the head. When the arrow is shorter than its head, b is negative: D = 4
  // and L = 6 start the head at -2, and the shaft runs backwards to it.
  const double b = D - L;
  return {{"line", {{0, 0}, {b, 0}}},
          {"line", {{b, -W}, {b, W}}},
          {"line", {{b, W}, {D, 0}}},
          {"line", {{D, 0}, {b, -W}}}};
}

std::vector<ExpectedEntity> StdFilled(double D, double L, double W) {
  const double b = D - L;
  return {{"line", {{0, 0}, {b, 0}}}, {"solid", {{b, -W}, {b, W}, {D, 0}}}};
}

// Journaled preview lines (ads_xorViewLine calls) as line entities.
json PreviewLines(const std::vector<json>& calls, size_t from, size_t count) {
  // Giving the calls the shape of drawing entities lets ExpectEntities check a preview and a
  // finished arrow in the same way. The at calls throw if fewer lines were journaled than asked
  // for, which fails the test instead of reading past the end.
  json lines = json::array();
  for (size_t i = from; i < from + count; ++i) lines.push_back({{"type", "line"}, {"points", calls.at(i).at("args")}});
  return lines;
}

std::string PointAnswer(const std::array<double, 2>& p) {
  char line[80];
  // Seventeen significant digits bring any double back unchanged, so the host works with exactly
  // the table's points. Two such numbers and the keyword fit well within the 80 characters.
  snprintf(line, sizeof line, "point %.17g,%.17g\n", p[0], p[1]);
  return line;
}

// The expected shape is given in the arrow's own frame, with the origin at first and x along dir,
// which has length 1. For 10,20 to 70,100 the difference is 60,80, so the length is 100 and dir is
// 0.6, 0.8. For equal points no direction can be derived, and dir states which one applies.
struct GeometryCase {
  const char* name;
  const char* command;
  std::array<double, 2> first, second;
  std::array<double, 2> dir;  // the arrow's x axis in the drawing
  double mm;                  // drawing units per millimetre (--mm)
  std::vector<ExpectedEntity> expected;
};

// Most cases are 100 units long; the 3-4-5 direction (0.6, 0.8) keeps the numbers exact.
// For two equal points the host's angle is 0, which turns the inheritance arrow's frame
// around: its triangle is laid out from P toward S.
const GeometryCase kGeometryCases[] = {
    {"InheritanceAlongX", "UML_INCHERITANCE", {10, 20}, {110, 20}, {1, 0}, 1, Inheritance(100, 1)},
    {"InheritanceDiagonal", "UML_INCHERITANCE", {10, 20}, {70, 100}, {0.6, 0.8}, 1, Inheritance(100, 1)},
    {"InheritanceShorterThanHead", "UML_INCHERITANCE", {10, 20}, {20, 20}, {1, 0}, 1, Inheritance(10, 1)},
    {"InheritanceEqualPoints", "UML_INCHERITANCE", {5, 5}, {5, 5}, {-1, 0}, 1, Inheritance(0, 1)},
    {"InheritanceTwoUnitsPerMm", "UML_INCHERITANCE", {0, 0}, {0, -100}, {0, -1}, 2, Inheritance(100, 2)},
    {"OneToOne", "UML_ONE_TO_ONE_HAS", {10, 20}, {110, 20}, {1, 0}, 1, Association(100, 1, "1", "1")},
    {"OneToManyDiagonal", "UML_ONE_TO_MANY_HAS", {10, 20}, {70, 100}, {0.6, 0.8}, 1, Association(100, 1, "1", "*")},
    {"OptionalLeftward", "UML_OPTIONAL_HAS", {110, 20}, {10, 20}, {-1, 0}, 1, Association(100, 1, "0..1", "1")},
    {"OptionalManyShorterThanDiamond", "UML_OPTIONALM", {10, 20}, {20, 20}, {1, 0}, 1, Association(10, 1, "0..1", "*")},
    {"OneToOneEqualPoints", "UML_ONE_TO_ONE_HAS", {5, 5}, {5, 5}, {1, 0}, 1, Association(0, 1, "1", "1")},
    {"OneToManyTwoUnitsPerMm", "UML_ONE_TO_MANY_HAS", {0, 0}, {0, 100}, {0, 1}, 2, Association(100, 2, "1", "*")},
    {"Wide1", "UML_WARR1", {10, 20}, {110, 20}, {1, 0}, 1, WideArrow(100, 18, 9)},
    {"Wide2Diagonal", "UML_WARR2", {10, 20}, {70, 100}, {0.6, 0.8}, 1, WideArrow(100, 18, 5.4)},
    {"Wide3", "UML_WARR3", {10, 20}, {10, 120}, {0, 1}, 1, WideArrow(100, 12.6, 2.7)},
    {"Wide4", "UML_WARR4", {10, 20}, {-50, -60}, {-0.6, -0.8}, 1, WideArrow(100, 9, 1.8)},
    {"Wide1EqualPoints", "UML_WARR1", {5, 5}, {5, 5}, {1, 0}, 1, WideArrow(0, 18, 9)},
    {"Thin1", "UML_TARR1", {10, 20}, {110, 20}, {1, 0}, 1, ThinArrow(100, 30.6, 9)},
    {"Thin2Diagonal", "UML_TARR2", {10, 20}, {70, 100}, {0.6, 0.8}, 1, ThinArrow(100, 21.6, 5.4)},
    {"Thin3", "UML_TARR3", {10, 20}, {110, 20}, {1, 0}, 1, ThinArrow(100, 12.6, 2.7)},
    {"Thin4", "UML_TARR4", {10, 20}, {70, 100}, {0.6, 0.8}, 1, ThinArrow(100, 9, 1.8)},
    {"ArrowStyle1", "UML_ARROW_STYLE1", {10, 20}, {70, 100}, {0.6, 0.8}, 1, ThinArrow(100, 9, 1.8)},
    {"ArrowStyle2", "UML_ARROW_STYLE2", {10, 20}, {70, 100}, {0.6, 0.8}, 1, ThinArrow(100, 9, 1.8)},
    {"Thin2TwoUnitsPerMm", "UML_TARR2", {0, 0}, {100, 0}, {1, 0}, 2, ThinArrow(100, 43.2, 10.8)},
    {"StdOpen", "UML_DIMNOFILL", {10, 20}, {110, 20}, {1, 0}, 1, StdOpen(100, 6, 1.5)},
    {"StdOpenShorterThanHead", "UML_DIMNOFILL", {10, 20}, {14, 20}, {1, 0}, 1, StdOpen(4, 6, 1.5)},
    {"StdFilledDiagonal", "UML_DIMFILL", {10, 20}, {70, 100}, {0.6, 0.8}, 1, StdFilled(100, 6, 1.5)},
    {"StdFilledShorterThanHead", "UML_DIMFILL", {10, 20}, {10, 16}, {0, -1}, 1, StdFilled(4, 6, 1.5)},
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class ArrowGeometry : public ::testing::TestWithParam<GeometryCase> {
 protected:
  // GoogleTest builds a new fixture for each case, so each run gets a directory of its own and
  // cannot read another run's output.
  testutil::TempDir dir_;
};

TEST_P(ArrowGeometry, EveryVertexInOrder) {
  const GeometryCase& c = GetParam();
  Request s = Umlkit({c.command}, PointAnswer(c.first) + PointAnswer(c.second));
  // The option is passed only when a case needs it, so the other rows also check the host's
  // default of one unit per millimetre.
  if (c.mm != 1) s.options = {"--mm", std::to_string(c.mm)};
  Outcome out = RunHost(dir_.path(), s);
  ExpectEntities(out.entities(), c.expected, Frame{c.first, c.dir}, 1e-9);
  for (const json& e : out.entities()) {
    EXPECT_EQ(e.at("color"), 7);
    EXPECT_EQ(e.at("layer"), 0);
  }
  // A finished arrow says nothing.
  EXPECT_TRUE(out.Prompts().empty());
}

INSTANTIATE_TEST_SUITE_P(Umlkit, ArrowGeometry, ::testing::ValuesIn(kGeometryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Sizes: each command hands the host exactly its millimetre values ----

struct SizeCase {
  // A set keeps each value once, so the test checks which sizes are requested and not how often or
  // in what order.
  const char* command;
  std::set<double> millimetres;
};

// The values are compared as exact doubles, so the long decimals are intended. Rounding
// 5.3999999999999995 to 5.4 would make the row fail.
const SizeCase kSizeCases[] = {
    {"UML_WARR1", {18, 9}},
    {"UML_WARR2", {18, 5.3999999999999995}},
    {"UML_WARR3", {12.6, 2.6999999999999997}},
    {"UML_WARR4", {9, 1.8}},
    {"UML_TARR1", {30.599999999999998, 9}},
    {"UML_TARR2", {21.599999999999998, 5.3999999999999995}},
    {"UML_TARR3", {12.6, 2.6999999999999997}},
    {"UML_TARR4", {9, 1.8}},
    {"UML_ARROW_STYLE1", {9, 1.8}},
    {"UML_ARROW_STYLE2", {9, 1.8}},
    {"UML_DIMNOFILL", {6, 1.5}},
    {"UML_DIMFILL", {6, 1.5}},
    {"UML_INCHERITANCE", {15, 7.5}},
    {"UML_ONE_TO_ONE_HAS", {14, 10, 5}},
};

TEST(UmlkitSizes, ExactMillimetreValues) {
  // 5.4 and 5.3999999999999995 are different doubles; the sizes must be the latter.
  ASSERT_NE(5.4, 5.3999999999999995);
  for (const SizeCase& c : kSizeCases) {
    SCOPED_TRACE(c.command);
    testutil::TempDir dir;
    Outcome out = RunCommands(dir.path(), {c.command}, "point 0,0\npoint 50,0\n");
    std::set<double> seen;
    for (const json& call : out.Calls("ads_get_length_in_mm")) seen.insert(call.at("args")[0].get<double>());
    EXPECT_EQ(seen, c.millimetres);
  }
}

// ---- Preview: lines or preview sets only, the drawing gets the final arrow alone ----

TEST(UmlkitPreview, AssociationPreviewDrawsLinesOnlyAndNothingEntersTheDrawing) {
  testutil::TempDir dir;
  Outcome out = RunCommands(dir.path(), {"UML_ONE_TO_MANY_HAS"},
                            "point 10,20\ndrag 40,20\ndrag 70,100\npoint 110,20\n");

  const std::vector<json> xor_lines = out.Calls("ads_xorViewLine");
  ASSERT_EQ(xor_lines.size(), 10u);  // five lines a drag, no texts
  // The second drag shows the diamond and line up to the cursor.
  std::vector<ExpectedEntity> lines = Association(100, 1, "", "");
  // The first five entries of Association are the diamond and the line. Cutting the list there
  // drops the two texts, which a preview does not show.
  lines.resize(5);
  ExpectEntities(PreviewLines(xor_lines, 5, 5), lines, Frame{{10, 20}, {0.6, 0.8}});

  // Entities are made only after the second point was given.
  EXPECT_GT(out.First("ads_mkeLine"), out.Last("ads_get_point2D_rb"));
  EXPECT_EQ(out.Calls("ads_mkeText").size(), 2u);
  ExpectEntities(out.entities(), Association(100, 1, "1", "*"), Frame{{10, 20}, {1, 0}});
}

TEST(UmlkitPreview, InheritancePreviewFollowsTheCursor) {
  testutil::TempDir dir;
  Outcome out = RunCommands(dir.path(), {"UML_INCHERITANCE"}, "point 10,20\ndrag 70,100\npoint 110,20\n");
  const std::vector<json> xor_lines = out.Calls("ads_xorViewLine");
  // One drag gives the four lines of the arrow.
  ASSERT_EQ(xor_lines.size(), 4u);
  ExpectEntities(PreviewLines(xor_lines, 0, 4), Inheritance(100, 1), Frame{{10, 20}, {0.6, 0.8}});
  ExpectEntities(out.entities(), Inheritance(100, 1), Frame{{10, 20}, {1, 0}});
}

TEST(UmlkitPreview, ShapePreviewSetsAreShownFreedAndNeverEnterTheDrawing) {
  testutil::TempDir dir;
  Outcome out =
      RunCommands(dir.path(), {"UML_WARR1"}, "point 10,20\ndrag 40,40\ndrag 70,100\npoint 110,20\n");

  const std::vector<json> shown = out.Calls("ads_xorview_SelSet");
  ASSERT_EQ(shown.size(), 2u);
  ExpectEntities(shown[1].at("entities"), WideArrow(100, 18, 9), Frame{{10, 20}, {0.6, 0.8}});
  // Three sets (two previews, one placed), each freed once; one frozen.
  std::multiset<int> made, freed;
  for (const json& c : out.Calls("ads_create_SelSet")) made.insert(c.at("ret").get<int>());
  for (const json& c : out.Calls("ads_free_SelSet")) freed.insert(c.at("args")[0].get<int>());
  EXPECT_EQ(made.size(), 3u);
  EXPECT_EQ(made, freed);
  ASSERT_EQ(out.Calls("ads_freeze_SelSet").size(), 1u);
  // The preview sets got neither colour nor layer: those come once, for the placed arrow.
  EXPECT_EQ(out.Calls("ads_setcolor_SelSet").size(), 1u);
  EXPECT_EQ(out.Calls("ads_setlayer_SelSet").size(), 1u);
  ExpectEntities(out.entities(), WideArrow(100, 18, 9), Frame{{10, 20}, {1, 0}});
  EXPECT_EQ(out.Warnings(), std::vector<std::string>{});
}

// ---- Colour and layer: asked for once the second point is given, and given to the set ----

TEST(UmlkitPlacement, ColourAndLayerAreTakenAtPlacement) {
  testutil::TempDir dir;
  Outcome out = RunCommands(dir.path(), {"UML_TARR1"}, "point 0,0\ndrag 30,30\npoint 100,0\n");
  // Both values must be read after the last point request. A read before it would give the arrow
  // the colour and layer that were current while the user was still choosing the point.
  const long second_point = out.Last("ads_get_point2D_rb");
  EXPECT_GT(out.First("ads_get_entmke_color"), second_point);
  EXPECT_GT(out.First("ads_get_entmke_layer"), second_point);
  ASSERT_EQ(out.Calls("ads_get_entmke_color").size(), 1u);
  const int color = out.Calls("ads_get_entmke_color")[0].at("ret");
  const int layer = out.Calls("ads_get_entmke_layer")[0].at("ret");
  ASSERT_EQ(out.Calls("ads_setcolor_SelSet").size(), 1u);
  // Argument 0 is the set and argument 1 the value. All eight lines of the thin arrow must then
  // carry that value in the drawing.
  EXPECT_EQ(out.Calls("ads_setcolor_SelSet")[0].at("args")[1], color);
  EXPECT_EQ(out.Calls("ads_setlayer_SelSet")[0].at("args")[1], layer);
  ASSERT_EQ(out.entities().size(), 8u);
  for (const json& e : out.entities()) {
    EXPECT_EQ(e.at("color"), color);
    EXPECT_EQ(e.at("layer"), layer);
  }
}

TEST(UmlkitPlacement, EachArrowTakesTheColourCurrentWhenItIsPlaced) {
  testutil::TempDir dir;
  // The first arrow uses two points. The second command runs in polyline mode, where three points
  // and a cancel make two arrows. At two entities each this gives six, the first two in colour 1
  // and the other four in colour 3.
  Request s = Umlkit({"TEST_COLOR_RED", "UML_WARR1", "TEST_COLOR_GREEN", "UML_POLYMODE_ON", "UML_DIMFILL"},
                     "point 0,0\npoint 100,0\npoint 0,30\ndrag 50,50\npoint 100,30\npoint 100,60\ncancel\n");
  s.plugin = korvane_paths::kUmlkitProbePlugin;
  Outcome out = RunHost(dir.path(), s);
  const json& all = out.entities();
  ASSERT_EQ(all.size(), 6u);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].at("color"), i < 2 ? 1 : 3) << all[i].dump();
  EXPECT_EQ(out.Calls("ads_setcolor_SelSet").size(), 3u);  // the three placed arrows, no preview
}

// ---- Polyline mode ----

TEST(UmlkitPolyline, ThreePointsAndACancelPlaceTwoChainedArrows) {
  testutil::TempDir dir;
  // Switching the mode on twice shows that the command sets it and does not toggle it. The second
  // arrow starts at 70,100, where the first one ended, and runs 100 units along x to 170,100.
  Outcome out = RunCommands(dir.path(), {"UML_POLYMODE_ON", "UML_POLYMODE_ON", "UML_WARR2"},
                            "point 10,20\npoint 70,100\ndrag 150,100\npoint 170,100\ncancel\n");
  const json& all = out.entities();
  ASSERT_EQ(all.size(), 4u);
  ExpectEntities(json::array({all[0], all[1]}), WideArrow(100, 18, 5.4), Frame{{10, 20}, {0.6, 0.8}});
  ExpectEntities(json::array({all[2], all[3]}), WideArrow(100, 18, 5.4), Frame{{70, 100}, {1, 0}});
  EXPECT_EQ(out.Prompts(), std::vector<std::string>{"Command aborted."});
  EXPECT_EQ(out.Calls("ads_get_point2D").size(), 1u);
  // The first point is asked for without a rubber band. The three requests with one are the second
  // point, the third point and the one that is cancelled.
  EXPECT_EQ(out.Calls("ads_get_point2D_rb").size(), 3u);
  // Each arrow takes the colour and layer of its own placement.
  EXPECT_EQ(out.Calls("ads_get_entmke_color").size(), 2u);
  EXPECT_EQ(out.Calls("ads_get_entmke_layer").size(), 2u);
}

TEST(UmlkitPolyline, OffPlacesOneArrowWithoutAMessage) {
  testutil::TempDir dir;
  // Were polyline mode still on, the loop would ask for a third point and the run would fail.
  Outcome out = RunCommands(
      dir.path(), {"UML_POLYMODE_ON", "UML_POLYMODE_OFF", "UML_POLYMODE_OFF", "UML_DIMNOFILL"},
      "point 10,20\npoint 110,20\n");
  ExpectEntities(out.entities(), StdOpen(100, 6, 1.5), Frame{{10, 20}, {1, 0}});
  EXPECT_TRUE(out.Prompts().empty());
}

// With polyline mode on, each command must still stop after two points. If the first one looped,
// it would take the points meant for the second. The inheritance arrow gives four entities and the
// association seven.
TEST(UmlkitPolyline, RelationshipArrowsAlwaysDrawOne) {
  testutil::TempDir dir;
  Outcome out = RunCommands(dir.path(), {"UML_POLYMODE_ON", "UML_INCHERITANCE", "UML_OPTIONAL_HAS"},
                            "point 10,20\npoint 110,20\npoint 10,20\npoint 110,20\n");
  EXPECT_EQ(out.entities().size(), 4u + 7u);
  EXPECT_TRUE(out.Prompts().empty());
}

// ---- Cancel paths: "Command aborted." once, nothing drawn, everything released ----

struct CancelCase {
  const char* name;
  std::vector<std::string> commands;
  const char* answers;
  // In polyline mode the arrows finished before the cancel stay. PolylineAfterOneArrow leaves 2,
  // the line and the solid of one filled arrow.
  size_t entities_left;    // placed before the cancel
  bool preview_installed;  // the cancel came at the second point
};

const CancelCase kCancelCases[] = {
    {"InheritanceFirstPoint", {"UML_INCHERITANCE"}, "cancel\n", 0, false},
    {"InheritanceSecondPoint", {"UML_INCHERITANCE"}, "point 1,2\ndrag 5,5\ncancel\n", 0, true},
    {"AssociationFirstPoint", {"UML_ONE_TO_MANY_HAS"}, "cancel\n", 0, false},
    {"AssociationSecondPoint", {"UML_OPTIONAL_HAS"}, "point 1,2\ndrag 5,5\ncancel\n", 0, true},
    {"ShapeFirstPoint", {"UML_TARR3"}, "cancel\n", 0, false},
    {"ShapeSecondPoint", {"UML_WARR4"}, "point 1,2\ndrag 5,5\ncancel\n", 0, true},
    {"PolylineFirstPoint", {"UML_POLYMODE_ON", "UML_DIMFILL"}, "cancel\n", 0, false},
    {"PolylineAfterOneArrow", {"UML_POLYMODE_ON", "UML_DIMFILL"}, "point 1,2\npoint 50,2\ncancel\n", 2, true},
    {"IconMenuThenFirstPoint", {"UML_ARROWSLIB"}, "pick NF\ncancel\n", 0, false},
    {"IconMenuThenSecondPoint", {"UML_ARROWSLIB"}, "pick T2\npoint 1,2\ncancel\n", 0, true},
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class CancelPath : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelPath, AbortsOnceAndLeavesWhatWasPlaced) {
  const CancelCase& c = GetParam();
  testutil::TempDir dir;
  // The copy is made for every row to keep the setup uniform, although only the two UML_ARROWSLIB
  // rows open the icon menu. It has to be in place before the host starts.
  testutil::Run({"cp", korvane_paths::kUmlSlb, dir / "uml.slb"});
  Outcome out = RunCommands(dir.path(), c.commands, c.answers);
  EXPECT_EQ(out.Prompts(), std::vector<std::string>{"Command aborted."});
  EXPECT_EQ(out.entities().size(), c.entities_left);
  // The rubber band is created only once the first point is known, so a cancel at that point must
  // leave no such call in the journal.
  EXPECT_EQ(out.Calls("ads_create_rubberband_context").empty(), !c.preview_installed);
  // The host ends the rubber band on a cancel; the command removes it only after a point.
  EXPECT_EQ(out.Calls("ads_free_rubberband_context").size(), c.entities_left ? 1u : 0u);
  EXPECT_EQ(out.Calls("ads_create_SelSet").size(), out.Calls("ads_free_SelSet").size());
  EXPECT_EQ(out.Warnings(), std::vector<std::string>{});
}

TEST(UmlkitCancel, ACancelledAssociationLeavesTheTextsOfTheLastArrowDrawn) {
  testutil::TempDir dir;
  // TEST_SHOW_TEXTS reports the texts that are currently set: "|" before any arrow and "1|*" after
  // the first. The next two commands are cancelled, one at its second point and one at its first,
  // and neither may change them. If UML_OPTIONAL_HAS stored its texts before the arrow was placed,
  // the third report would read "0..1|1".
  Request s = Umlkit({"TEST_SHOW_TEXTS", "UML_ONE_TO_MANY_HAS", "TEST_SHOW_TEXTS", "UML_OPTIONAL_HAS",
                      "TEST_SHOW_TEXTS", "UML_OPTIONALM", "TEST_SHOW_TEXTS"},
                     "point 0,0\npoint 50,0\npoint 0,0\ncancel\ncancel\n");
  s.plugin = korvane_paths::kUmlkitProbePlugin;
  Outcome out = RunHost(dir.path(), s);
  EXPECT_EQ(out.Prompts(), (std::vector<std::string>{"|", "1|*", "Command aborted.", "1|*",
                                                     "Command aborted.", "1|*"}));
}

INSTANTIATE_TEST_SUITE_P(Umlkit, CancelPath, ::testing::ValuesIn(kCancelCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace umltest
