// The entities of a drawing and the block definitions that block references draw, as the
// stand-in host makes them and the drawing files hold them. Shared by hostsim and slbtool.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jsonvalue.h"

namespace drawingfile {

class JsonWriter;

using Pt = std::array<double, 3>;

// The kinds of entity. Every writer switches over them without a default, and the writers are
// compiled with -Werror=switch, so a kind that a writer forgets does not compile.
enum class EntityKind { kLine, kText, kTrace, kSolid, kPie, kCircle, kArc, kPolyline, kInsert };

// "line", "text", "trace", "solid", "pie", "circle", "arc", "polyline", "insert": the kind's
// name in the journal and the drawing file.
const char* KindName(EntityKind kind);
// The kind of a name KindName gives; none for another name.
std::optional<EntityKind> KindOfName(const std::string& name);

struct Entity {
  int id = 0;
  EntityKind kind = EntityKind::kLine;
  // line: 2; text: insertion point; trace: start, end; solid: 3; pie, circle, arc: centre;
  // polyline: its vertices; insert: the insertion point
  std::vector<Pt> points;
  int color = 7;
  int layer = 0;
  // text
  std::string text;
  double height = 0;
  bool centred = false;
  double angle = 0;        // radians: a text's direction, an insert's rotation
  double width_factor = 1;
  // trace; polyline: its start width
  double width = 0;
  // pie slice, circle, arc (centre is points[0]); pie and arc run counter-clockwise from
  // start to end, in radians
  double radius = 0, start = 0, end = 0;
  // polyline: the width at its last vertex (the width tapers from start to end) and whether
  // the last vertex joins the first
  double end_width = 0;
  bool closed = false;
  // insert: the block it draws and its scale (the same in x and y)
  std::string block;
  double scale = 1;
  bool in_drawing = false;

  void Move(double dx, double dy);
  void Rotate(const Pt& base, double angle_rad);
};

// A block definition: its base point, which an insert puts at its insertion point, and its
// entities in drawing order, numbered from 1 within the block.
struct BlockDef {
  Pt base{0, 0, 0};
  std::vector<Entity> entities;
};
using BlockMap = std::map<std::string, BlockDef>;

// Inserts in blocks are followed this deep at most; deeper ones (a block that draws itself)
// are left out of what is drawn. An insert draws at most kMaxFlatEntities entities: blocks of
// many inserts of blocks of many inserts would otherwise multiply beyond any memory.
inline constexpr int kMaxBlockDepth = 16;
inline constexpr size_t kMaxFlatEntities = 1000000;

// The largest magnitude of a coordinate or a distance in a drawing: far beyond any drawing,
// and small enough that extents, scales and the pictures' numbers made of such values stay
// finite. Readers refuse entities beyond it; hostsim refuses answers and entities beyond it.
inline constexpr double kCoordinateLimit = 1e15;
// Whether v is finite and at most kCoordinateLimit from 0.
inline bool WithinCoordinateLimit(double v) { return std::fabs(v) <= kCoordinateLimit; }
// The first number of the entity that is not finite or beyond kCoordinateLimit, as "point 2 x
// 1e+308" or "radius inf"; empty when every one is within it.
std::string BeyondCoordinateLimit(const Entity& e);
// The first entity of the blocks or of the drawing with such a number, for a reader to refuse:
// "the drawing's entity 3 has a number beyond the coordinate limit of 1e15: point 1 x 1e+308"
// (or "block "R" entity 2 ..."). Empty when there is none.
std::string CoordinateProblem(const BlockMap& blocks, const std::vector<Entity>& entities);

// What is wrong with the blocks that the entities and the blocks draw, for a reader to refuse:
// a block that draws itself through its inserts, inserts nested deeper than kMaxBlockDepth,
// or more than kMaxFlatEntities entities drawn in all. Empty when nothing is; *block receives
// the block at fault.
std::string BlockProblem(const BlockMap& blocks, const std::vector<Entity>& entities, std::string* block);

// The plain entities an insert draws, where it draws them: its block's entities moved, scaled
// and turned, inserts in it flattened in turn. Nothing for a block the map does not hold.
std::vector<Entity> FlattenInsert(const Entity& insert, const BlockMap& blocks);
// The entities with every insert flattened, in drawing order.
std::vector<Entity> Flatten(const std::vector<const Entity*>& entities, const BlockMap& blocks);

struct Box {
  double minx, miny, maxx, maxy;
};
// Extents of the entities in x and y (texts by an estimated box, inserts by what they draw);
// none for no entities.
std::optional<Box> DrawingExtents(const std::vector<const Entity*>& entities, const BlockMap& blocks = {});
// The four corners of a trace's rectangle: start+n, start-n, end+n, end-n (n: half width,
// at right angles to the trace).
std::array<Pt, 4> TraceCorners(const Entity& trace);
// The four corners of a text's estimated box (0.6 height a character), counter-clockwise.
std::array<Pt, 4> TextBox(const Entity& text);
// Points along an arc or circle (start to end counter-clockwise; a whole turn for a circle),
// at most ten degrees apart, first and last included.
std::vector<Pt> ArcPoints(const Entity& arc_or_circle);
// The outline of a wide polyline, one quadrilateral a segment (start+n, end+n, end-n,
// start-n, n the half width at each end); empty for a thin one (both widths 0).
std::vector<std::array<Pt, 4>> PolylineSegments(const Entity& polyline);

// The copy of a line, circle, arc or polyline that passes through a point: a parallel line,
// a concentric circle or arc, an offset polyline. None, with the reason, for another kind or a
// point it cannot pass through (a circle's centre).
std::optional<Entity> OffsetThrough(const Entity& e, const Pt& through, std::string* problem);

// One entity as a JSON object, as the drawing file and the journal show it.
Json EntityJson(const Entity& e);
// The same, written straight by w.
void WriteEntityJson(JsonWriter& w, const Entity& e);
// A block definition as the drawing file holds it: {"base":[x,y,z],"entities":[...]}.
Json BlockJson(const BlockDef& block);

// The RGB colour of a colour number for pictures on a white background.
std::string ColorRgb(int color);

}  // namespace drawingfile
