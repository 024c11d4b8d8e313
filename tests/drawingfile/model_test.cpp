// The entity model: what an insert draws, offsets through a point, extents, and the JSON
// drawing of a drawing with blocks.
#include <cmath>

#include <gtest/gtest.h>

#include "drawing.h"
#include "entity.h"

using drawingfile::BlockDef;
using drawingfile::BlockMap;
using drawingfile::Entity;
using drawingfile::EntityKind;
using drawingfile::Pt;

namespace {

// Fields other than kind and points keep the defaults of Entity, and the tests below set just
// those they need.
Entity Make(EntityKind kind, std::vector<Pt> points) {
  Entity e;
  e.kind = kind;
  e.points = std::move(points);
  return e;
}

// Serves arcs as well: the caller passes kArc and then sets end, while start stays at its default,
// which the JSON test below shows to be 0.
Entity CircleAt(Pt c, double r, EntityKind kind = EntityKind::kCircle) {
  Entity e = Make(kind, {c});
  e.radius = r;
  return e;
}

Entity InsertOf(const std::string& block, Pt at, double scale, double angle) {
  Entity e = Make(EntityKind::kInsert, {at});
  e.block = block;
  e.scale = scale;
  e.angle = angle;
  return e;
}

// Compares x and y only. The tolerance is needed because a turn by M_PI / 2 is not exact in
// floating point: its cosine is about 6e-17, not 0.
void ExpectPoint(const Pt& got, double x, double y, const std::string& what) {
  EXPECT_NEAR(got[0], x, 1e-9) << what;
  EXPECT_NEAR(got[1], y, 1e-9) << what;
}

// A block with its base at (1,1): a line to the right of the base, a circle and a quarter
// arc on it, a text above it.
BlockMap Symbol() {
  // The order of the entities matters, since the tests index the flattened result: 0 line, 1
  // circle, 2 arc, 3 text, 4 wide polyline. The base is away from the origin so that forgetting to
  // subtract it would show.
  BlockDef b;
  b.base = {1, 1, 0};
  b.entities.push_back(Make(EntityKind::kLine, {{1, 1, 0}, {3, 1, 0}}));
  b.entities.push_back(CircleAt({2, 1, 0}, 1));
  Entity arc = CircleAt({2, 1, 0}, 1, EntityKind::kArc);
  arc.end = M_PI / 2;
  b.entities.push_back(arc);
  Entity text = Make(EntityKind::kText, {{1, 2, 0}});
  text.text = "R1";
  text.height = 0.5;
  b.entities.push_back(text);
  Entity wide = Make(EntityKind::kPolyline, {{1, 0, 0}, {3, 0, 0}});
  wide.width = 0.2;
  wide.end_width = 0.4;
  b.entities.push_back(wide);
  return {{"R", b}};
}

TEST(DrawingModel, AnInsertDrawsItsBlockMovedScaledAndTurned) {
  const BlockMap blocks = Symbol();
  // At (10,10), twice the size, a quarter turn: the base lands on the insertion point and
  // what ran along x runs along y.
  const auto flat = drawingfile::FlattenInsert(InsertOf("R", {10, 10, 0}, 2, M_PI / 2), blocks);
  ASSERT_EQ(flat.size(), 5u);
  ExpectPoint(flat[0].points[0], 10, 10, "line start");
  // The line end (3,1) is (2,0) from the base, (4,0) after scaling and (0,4) after the turn, which
  // puts it at (10,14).
  ExpectPoint(flat[0].points[1], 10, 14, "line end");
  // The centre (2,1) is (1,0) from the base, then (2,0), then (0,2), giving (10,12).
  ExpectPoint(flat[1].points[0], 10, 12, "circle centre");
  EXPECT_DOUBLE_EQ(flat[1].radius, 2);
  // The arc ran from 0 to a quarter turn, and the insert's angle is added to both ends.
  EXPECT_NEAR(flat[2].start, M_PI / 2, 1e-12);
  EXPECT_NEAR(flat[2].end, M_PI, 1e-12);
  // The text stands at (0,1) from the base, which becomes (0,2) and then (-2,0), so it lands left
  // of the insertion point at (8,10).
  ExpectPoint(flat[3].points[0], 8, 10, "text");
  EXPECT_DOUBLE_EQ(flat[3].height, 1);
  EXPECT_NEAR(flat[3].angle, M_PI / 2, 1e-12);
  // Widths scale like lengths: 0.2 and 0.4 are doubled.
  EXPECT_DOUBLE_EQ(flat[4].width, 0.4);
  EXPECT_DOUBLE_EQ(flat[4].end_width, 0.8);

  // A negative scale mirrors through the insertion point.
  const auto mirrored = drawingfile::FlattenInsert(InsertOf("R", {0, 0, 0}, -1, 0), blocks);
  ExpectPoint(mirrored[0].points[1], -2, 0, "mirrored line end");
  // The radius takes the size of the scale without its sign, so a mirrored circle keeps a positive
  // radius.
  EXPECT_DOUBLE_EQ(mirrored[1].radius, 1);
}

TEST(DrawingModel, NestedInsertsAreFollowedAndABlockThatDrawsItselfEnds) {
  BlockMap blocks = Symbol();
  BlockDef pair;
  pair.entities.push_back(InsertOf("R", {1, 1, 0}, 1, 0));
  pair.entities.push_back(InsertOf("R", {1, 5, 0}, 1, 0));
  blocks["PAIR"] = pair;
  const auto flat = drawingfile::FlattenInsert(InsertOf("PAIR", {100, 0, 0}, 1, 0), blocks);
  ASSERT_EQ(flat.size(), 10u);
  // Each R gives five entities, so index 5 is the line of the second one. Its start is the base of
  // R, which lands at (1,5) in PAIR and, with PAIR inserted at (100,0), at (101,5).
  ExpectPoint(flat[5].points[0], 101, 5, "second resistor's line");

  BlockDef loop;
  loop.entities.push_back(Make(EntityKind::kLine, {{0, 0, 0}, {1, 0, 0}}));
  loop.entities.push_back(InsertOf("LOOP", {1, 0, 0}, 1, 0));
  blocks["LOOP"] = loop;
  // Each level of LOOP draws one line and then itself again, so the number of lines equals the
  // number of levels followed before the depth limit stops it.
  EXPECT_EQ(drawingfile::FlattenInsert(InsertOf("LOOP", {0, 0, 0}, 1, 0), blocks).size(),
            (size_t)drawingfile::kMaxBlockDepth);
  // An insert of an unknown block draws nothing and is no error.
  EXPECT_TRUE(drawingfile::FlattenInsert(InsertOf("NONE", {0, 0, 0}, 1, 0), blocks).empty());
}

TEST(DrawingModel, ExtentsTakeInArcsWidePolylinesAndWhatInsertsDraw) {
  const BlockMap blocks = Symbol();
  // A quarter arc of radius 2 about the origin from 0 to 90 degrees, and the symbol at (10,0).
  Entity arc = CircleAt({0, 0, 0}, 2, EntityKind::kArc);
  arc.end = M_PI / 2;
  const Entity insert = InsertOf("R", {10, 0, 0}, 1, 0);
  const auto box = drawingfile::DrawingExtents({&arc, &insert}, blocks);
  ASSERT_TRUE(box);
  // Only the part of the arc that is drawn counts: a full circle of radius 2 would reach x = -2.
  EXPECT_NEAR(box->minx, 0, 1e-9);
  // The arc's end at (0,2) is the top. The symbol reaches only y = 1, with its circle and the
  // insertion point of its text.
  EXPECT_NEAR(box->maxy, 2, 1e-9);
  EXPECT_NEAR(box->maxx, 12, 1e-9);   // the circle's right side, 10 + (2 - 1) + 1
  // The polyline's y of 0 is 1 below the base. Its end width of 0.4 puts half, 0.2, on each side
  // of the centre line, so the edge is at -1.2, lower than the circle's -1.
  EXPECT_NEAR(box->miny, -1.2, 1e-9);  // the wide polyline's lower edge at its end: 1 below the base, less 0.2
}

// One entity, the point its copy must pass through, and the geometry expected of the copy. A
// radius of 0 means the radius is not checked.
struct OffsetCase {
  const char* what;
  Entity entity;
  Pt through;
  std::vector<Pt> points;  // where the copy's points are
  double radius;           // its radius (circles and arcs)
};

Entity Polyline(std::vector<Pt> points, bool closed) {
  Entity e = Make(EntityKind::kPolyline, std::move(points));
  e.closed = closed;
  return e;
}

TEST(DrawingModel, OffsetThroughAPoint) {
  // The distance comes from the through point. For the slanted line, (0,2) lies nearest to (1,1)
  // on it, so both ends move by (-1,1). For the outside corner, (11,5) is 1 to the right of the
  // upright side, so the lower side also moves 1 to its right, to y = -1, and the two meet at
  // (11,-1).
  const OffsetCase cases[] = {
      {"a slanted line, to its left", Make(EntityKind::kLine, {{0, 0, 0}, {4, 4, 0}}), {0, 2, 0},
       {{-1, 1, 0}, {3, 5, 0}}, 0},
      {"a circle, wider", CircleAt({20, 0, 0}, 5), {40, 0, 0}, {{20, 0, 0}}, 20},
      {"an arc, through a point off its ends", CircleAt({0, 0, 0}, 1, EntityKind::kArc), {0, -3, 0}, {{0, 0, 0}}, 3},
      {"an open corner, outside", Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, false), {11, 5, 0},
       {{0, -1, 0}, {11, -1, 0}, {11, 10, 0}}, 0},
      {"an open corner, inside", Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, false), {5, 2, 0},
       {{0, 2, 0}, {8, 2, 0}, {8, 10, 0}}, 0},
      {"a closed square, inside, its repeated first vertex dropped",
       Polyline({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}}, true), {2, 1, 0},
       {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}}, 0},
  };
  for (const OffsetCase& c : cases) {
    std::string problem;
    const auto copy = drawingfile::OffsetThrough(c.entity, c.through, &problem);
    // Must be fatal, because the lines below dereference copy.
    ASSERT_TRUE(copy) << c.what << ": " << problem;
    EXPECT_EQ(copy->kind, c.entity.kind) << c.what;
    // Fatal as well, so that the loop cannot index past a copy with fewer points.
    ASSERT_EQ(copy->points.size(), c.points.size()) << c.what;
    for (size_t i = 0; i < c.points.size(); ++i) ExpectPoint(copy->points[i], c.points[i][0], c.points[i][1], c.what);
    if (c.radius != 0) {
      EXPECT_DOUBLE_EQ(copy->radius, c.radius) << c.what;
    }
  }
}

TEST(DrawingModel, WhatCannotBeOffsetSaysWhy) {
  Entity text = Make(EntityKind::kText, {{0, 0, 0}});
  // The expected message also names the case in the failure output. The last three rows are shapes
  // that can be offset in general but give no direction here: a point on the centre, and a line
  // and a polyline whose points coincide.
  const struct {
    Entity entity;
    Pt through;
    const char* problem;
  } cases[] = {
      {text, {1, 1, 0}, "a text cannot be offset"},
      {InsertOf("R", {0, 0, 0}, 1, 0), {1, 1, 0}, "an insert cannot be offset"},
      {CircleAt({3, 3, 0}, 1), {3, 3, 0}, "the through point is the centre"},
      {Make(EntityKind::kLine, {{1, 1, 0}, {1, 1, 0}}), {0, 0, 0}, "a line of no length has no direction to offset in"},
      {Polyline({{1, 1, 0}, {1, 1, 0}}, false), {0, 0, 0}, "a polyline of no length has no direction to offset in"},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_FALSE(drawingfile::OffsetThrough(c.entity, c.through, &problem)) << c.problem;
    // The whole message is compared, so a change of wording has to be made here too.
    EXPECT_EQ(problem, c.problem);
  }
}

TEST(DrawingModel, TheDrawingMovesErasesAndOffsetsAnInsertAsOneEntity) {
  hostsim::Drawing d;
  d.TrackChanges();
  d.DefineBlock("R", Symbol().at("R"));
  hostsim::Entity& insert = d.Create(EntityKind::kInsert, 3, 1);
  insert.points = {{10, 10, 0}};
  insert.block = "R";
  // The ids are kept because everything below finds the entities by id.
  const int id = insert.id;
  d.Enter(id);
  hostsim::Entity& circle = d.Create(EntityKind::kCircle, 2, 0);
  circle.points = {{0, 0, 0}};
  circle.radius = 1;
  const int circle_id = circle.id;
  d.Enter(circle_id);
  // Empties the record of changes made while setting up, so that the check after the move sees the
  // move alone.
  d.TakeChanges();

  ASSERT_TRUE(d.Move(id, 5, -5));
  ExpectPoint(d.Find(id)->points[0], 15, 5, "moved insert");
  // One id is reported, that of the insert: what its block draws is not listed as changed.
  EXPECT_EQ(d.TakeChanges().changed, std::vector<int>{id});
  // The block's own entities stay where they were defined, numbered within it.
  EXPECT_EQ(d.FindBlock("R")->entities[0].points[0], (Pt{1, 1, 0}));
  // Ids within a block count from 1 in the order of its entities, so the fifth has id 5.
  EXPECT_EQ(d.FindBlock("R")->entities[4].id, 5);

  std::string problem;
  // Offset returns the id of the new entity, or 0 with the reason in problem.
  EXPECT_EQ(d.Offset(id, {0, 0, 0}, &problem), 0);
  EXPECT_EQ(problem, "an insert cannot be offset");
  const int copy = d.Offset(circle_id, {0, 3, 0}, &problem);
  ASSERT_NE(copy, 0) << problem;
  // The through point (0,3) is 3 from the centre (0,0), so the copy has radius 3, and it keeps the
  // colour of the original.
  EXPECT_EQ(d.Find(copy)->radius, 3);
  EXPECT_EQ(d.Find(copy)->color, 2);
  EXPECT_EQ(d.Last(), copy);

  EXPECT_TRUE(d.Erase(id));
  EXPECT_FALSE(d.Move(id, 1, 1));
  // The circle and its copy remain, since the erased insert no longer counts.
  EXPECT_EQ(d.Entities().size(), 2u);
  EXPECT_NE(d.FindBlock("R"), nullptr);  // the definition stays for later inserts
}

TEST(DrawingModel, TheJsonDrawingHasItsBlocksBeforeItsEntities) {
  hostsim::Drawing d;
  BlockDef box;
  box.base = {1, 2, 0};
  Entity arc = CircleAt({1, 2, 0}, 1.5, EntityKind::kArc);
  arc.color = 1;
  arc.end = 1;
  box.entities.push_back(arc);
  box.entities.push_back(Polyline({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, true));
  d.DefineBlock("BOX \"1\"", box);
  // An exact comparison, so key order, line breaks and the escaped quotes in the block name are
  // all fixed. The polyline was given no colour and shows the default, 7.
  EXPECT_EQ(hostsim::DrawingJsonText(d), "{\"blocks\":{\n"
            "\"BOX \\\"1\\\"\":{\"base\":[1,2,0],\"entities\":[\n"
            "{\"id\":1,\"type\":\"arc\",\"points\":[[1,2,0]],\"color\":1,\"layer\":0,\"radius\":1.5,\"start\":0,\"end\":1},\n"
            "{\"id\":2,\"type\":\"polyline\",\"points\":[[0,0,0],[2,0,0],[2,2,0]],\"color\":7,\"layer\":0,"
            "\"width\":0,\"end_width\":0,\"closed\":true}\n"
            "]}\n"
            "},\n"
            "\"entities\":[\n]}\n");
  hostsim::Entity& e = d.Create(EntityKind::kInsert, 7, 0);
  e.points = {{5, 5, 0}};
  e.block = "BOX \"1\"";
  e.scale = 0.5;
  d.Enter(e.id);
  const std::string text = hostsim::DrawingJsonText(d);
  // The insert has id 1 although the arc in the block has id 1 too: a block's entities and the
  // drawing's own are numbered apart.
  EXPECT_NE(text.find("\"entities\":[\n{\"id\":1,\"type\":\"insert\",\"points\":[[5,5,0]],\"color\":7,\"layer\":0,"
                      "\"block\":\"BOX \\\"1\\\"\",\"scale\":0.5,\"angle\":0}\n]}\n"),
            std::string::npos)
      << text;
  // A drawing without blocks is written as it always was.
  EXPECT_EQ(hostsim::DrawingJsonText(hostsim::Drawing()), "{\"entities\":[\n]}\n");
}

}  // namespace

namespace {

TEST(DrawingModel, AnInsertOfABlockNeverDefinedIsLeftOutOfTheDxfWhichStaysReadable) {
  hostsim::Drawing d;
  d.DefineBlock("R", Symbol().at("R"));
  // The good insert comes first and the unknown one second, so the checks can tell leaving one out
  // from leaving both out.
  for (const char* block : {"R", "MISSING"}) {
    hostsim::Entity& e = d.Create(EntityKind::kInsert, 7, 0);
    e.points = {{0, 0, 0}};
    e.block = block;
    d.Enter(e.id);
  }
  const std::string dxf = hostsim::DrawingDxfText(d);
  // In DXF, group 8 is the layer, 62 the colour and 2 the block name, so this is an insert of R on
  // layer 0 in colour 7.
  EXPECT_NE(dxf.find("INSERT\n  8\n0\n 62\n7\n  2\nR\n"), std::string::npos) << dxf;
  EXPECT_EQ(dxf.find("MISSING"), std::string::npos);
}

}  // namespace
