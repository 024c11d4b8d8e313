/*
 * Turns drawing entities and named blocks into plain geometry, measures and offsets it, and writes
 * it as JSON. An insert is expanded by copying its block's members, transforming them in x and y
 * and recursing into nested inserts, so later steps meet ready coordinates. BlockProblem and
 * CoordinateProblem judge a drawing without changing it and return an empty string when it passes;
 * FlattenInto applies the same depth and count limits by stopping quietly, so a drawing should be
 * checked before it is flattened. Corners, arcs and extents are worked out from an entity's
 * points, sizes and angles on demand, and nothing is kept between calls.
 */
#include "entity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "jsonwriter.h"
#include "utf8.h"

namespace drawingfile {

namespace {

constexpr double kTurn = 2 * M_PI;

// Grows every size of the entity by factor (> 0), about the origin.
void ScaleAboutOrigin(Entity& e, double factor) {
  // Scales z along with x and y. The width factor is left alone because it is a ratio to the
  // height, and angles do not change under a uniform scale.
  for (Pt& p : e.points)
    for (double& v : p) v *= factor;
  e.height *= factor;
  e.width *= factor;
  e.end_width *= factor;
  e.radius *= factor;
  // The factor is positive, so a nested insert keeps the sign of its scale and is still mirrored
  // when its own turn to expand comes.
  if (e.kind == EntityKind::kInsert) e.scale *= factor;
}

// Appends what the insert draws to out, depth first in block order. An insert without a point, or
// of an unknown block, adds nothing. The depth test also ends the recursion for blocks that
// contain themselves, and the size test stops further work once out is full.
void FlattenInto(const Entity& insert, const BlockMap& blocks, int depth, std::vector<Entity>* out) {
  if (depth >= kMaxBlockDepth || insert.points.empty() || out->size() >= kMaxFlatEntities) return;
  const auto it = blocks.find(insert.block);
  if (it == blocks.end()) return;
  const BlockDef& block = it->second;
  // A negative scale mirrors through the insertion point: the same as half a turn more.
  const double factor = std::fabs(insert.scale);
  // Scaling by -2 sends (1, 0) to (-2, 0), which is also what scaling by 2 and turning by 180
  // degrees gives. Splitting it this way keeps heights, widths and radii positive.
  const double angle = insert.angle + (insert.scale < 0 ? M_PI : 0);
  const Pt origin{0, 0, 0};
  for (const Entity& member : block.entities) {
    Entity e = member;
    // The order matters: base to origin, scale, turn, then move to the insertion point. With base
    // (1, 1), scale 2, a quarter turn and insertion at (10, 0), the point (2, 1) goes to (1, 0),
    // (2, 0), (0, 2) and finally (10, 2). Scaling or turning before the first move would swing the
    // member around the wrong centre.
    e.Move(-block.base[0], -block.base[1]);
    ScaleAboutOrigin(e, factor);
    e.Rotate(origin, angle);
    e.Move(insert.points[0][0], insert.points[0][1]);
    // Members take the flag of the insert that draws them, and nested inserts hand it on to their
    // own members.
    e.in_drawing = insert.in_drawing;
    // The nested insert has already been placed, scaled and turned as an entity, so expanding it
    // from here combines both transforms without a matrix.
    if (e.kind == EntityKind::kInsert)
      FlattenInto(e, blocks, depth + 1, out);
    else if (out->size() < kMaxFlatEntities)
      out->push_back(std::move(e));
  }
}

// What one block draws, flattened: its entity count and how deep its inserts nest; a block on
// the path being followed draws itself.
struct BlockSize {
  // Ten inserts per block over 40 levels already give 1e40 entities, far past a 64-bit integer.
  double entities = 0;  // a double, so that sums past any integer saturate instead of wrapping
  // 0 for a block without inserts, otherwise one more than the deepest block it inserts.
  int depth = 0;
};

// Sizes blocks by a depth-first walk. Results are remembered in done, so a block inserted from
// many places is walked once and the work does not grow with the number of entities drawn. Results
// found after a cycle shows up are incomplete; BlockProblem stops at the first cycle and does not
// use them.
struct BlockSizer {
  const BlockMap& blocks;
  std::map<std::string, BlockSize> done;
  // True while a block is on the path being walked; meeting it again in that state means a cycle.
  std::map<std::string, bool> open;
  // The first block found to reach itself; empty while there is none.
  std::string cycle;

  // level: how deep in inserts the block is reached; past kMaxBlockDepth the walk stops (the
  // drawing is refused then), so that a long chain of blocks cannot exhaust the stack.
  BlockSize Of(const std::string& name, int level = 0) {
    // The depth returned is already over the limit and grows by one at each level on the way back,
    // so the block the walk began from is refused too.
    if (level > kMaxBlockDepth) return {0, kMaxBlockDepth + 1};
    if (auto it = done.find(name); it != done.end()) return it->second;
    const auto b = blocks.find(name);
    // An insert of an undefined block counts as no entities, in line with FlattenInto, which draws
    // nothing for it.
    if (b == blocks.end()) return {};
    if (open[name]) {
      if (cycle.empty()) cycle = name;
      return {};
    }
    open[name] = true;
    BlockSize size;
    for (const Entity& e : b->second.entities) {
      if (e.kind != EntityKind::kInsert) {
        size.entities += 1;
        continue;
      }
      const BlockSize inner = Of(e.block, level + 1);
      size.entities += inner.entities;
      size.depth = std::max(size.depth, inner.depth + 1);
    }
    // Clearing the mark lets two sibling inserts share a block without looking like a cycle.
    open[name] = false;
    return done[name] = size;
  }
};

// The sweep of an arc, counter-clockwise from start to end, in (0, 2 pi]; a whole turn for a
// circle and for an arc whose ends meet.
double ArcSweep(const Entity& e) {
  if (e.kind == EntityKind::kCircle) return kTurn;
  // fmod keeps the sign of the difference, so an arc from 350 to 10 degrees gives -340, and adding
  // a turn makes it 20. Ends that meet, or that differ by rounding only, give about 0 and become a
  // whole turn.
  double sweep = std::fmod(e.end - e.start, kTurn);
  if (!(sweep > 1e-12)) sweep += kTurn;
  return sweep;
}

// A direction in the x-y plane; Sub drops z, so lengths, normals and distances built on it ignore
// height.
struct Vec {
  double x, y;
};
Vec Sub(const Pt& a, const Pt& b) { return {a[0] - b[0], a[1] - b[1]}; }
// Positive when b lies counter-clockwise of a; for unit vectors it is the sine of the angle
// between them.
double Cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Length(Vec a) { return std::hypot(a.x, a.y); }

// The vertices without consecutive repeats (and, when closed, without a last one that
// repeats the first).
std::vector<Pt> DistinctVertices(const Entity& e) {
  // Repeats are judged in x and y, so two points that differ in z alone count as one. This leaves
  // no segment of zero length, which OffsetPolyline relies on when it divides by the length.
  std::vector<Pt> v;
  for (const Pt& p : e.points)
    if (v.empty() || Length(Sub(p, v.back())) > 0) v.push_back(p);
  // One removal is enough: the vertex before the dropped one differs from it, and so from the
  // first vertex as well.
  if (e.closed && v.size() > 2 && Length(Sub(v.front(), v.back())) == 0) v.pop_back();
  return v;
}

// Shifts the whole polyline sideways by one signed distance, keeping its corners sharp. The result
// has the distinct vertices only and copies every other field of e, the id included. On failure
// *problem is set and nothing is returned.
std::optional<Entity> OffsetPolyline(const Entity& e, const Pt& through, std::string* problem) {
  const std::vector<Pt> v = DistinctVertices(e);
  if (v.size() < 2) {
    *problem = "a polyline of no length has no direction to offset in";
    return std::nullopt;
  }
  const size_t n = v.size();
  // A closed polyline has one more segment, from the last vertex back to the first; with two
  // vertices that would retrace the only one, so it is treated as open.
  const size_t segments = e.closed && n > 2 ? n : n - 1;
  std::vector<Vec> normal(segments);
  // The side and distance come from the segment nearest the through point.
  double best = INFINITY, distance = 0;
  for (size_t i = 0; i < segments; ++i) {
    const Pt& a = v[i];
    const Pt& b = v[(i + 1) % n];
    const Vec d = Sub(b, a);
    const double len = Length(d);
    // The unit normal to the left of the direction of travel: a segment running along +x has (0,
    // 1).
    normal[i] = {-d.y / len, d.x / len};
    // The nearest point is held within the segment; without the clamp a far segment whose
    // extension passes close to the through point could be chosen.
    const double t = std::clamp(Dot(Sub(through, a), d) / (len * len), 0.0, 1.0);
    const Vec to{through[0] - (a[0] + t * d.x), through[1] - (a[1] + t * d.y)};
    const double gap = Length(to);
    // On a tie, as beside a shared corner, the earlier segment wins.
    if (gap < best) {
      best = gap;
      // Measured square to the segment's line, positive on the left and negative on the right. It
      // differs from gap when the through point lies past an end of the segment.
      distance = Dot(Sub(through, a), normal[i]);
    }
  }
  // Each vertex moves to where the offset lines of its two segments meet; a vertex between
  // segments that run on in one direction (or an open end) moves along its one normal.
  Entity out = e;
  out.points.clear();
  for (size_t i = 0; i < n; ++i) {
    const bool has_before = e.closed && n > 2 ? true : i > 0;
    const bool has_after = i < segments;
    // For a closed polyline, vertex 0 wraps to the closing segment as the one before it. At the
    // ends of an open one the modulo only keeps an index in range, and has_before or has_after
    // says not to use it.
    const size_t before = (i + segments - 1) % segments, after = i % segments;
    const Pt& p = v[i];
    Vec shift{0, 0};
    if (has_before && has_after) {
      const Vec n1 = normal[before], n2 = normal[after];
      const double c = Cross(n1, n2);
      // Parallel normals have no single meeting point, and dividing by a c near 0 would throw the
      // vertex far away.
      if (std::fabs(c) < 1e-9) {
        shift = {n2.x * distance, n2.y * distance};
      } else {
        // The shift q with q.n1 = q.n2 = distance.
        shift = {distance * (n2.y - n1.y) / c, distance * (n1.x - n2.x) / c};
      }
    } else {
      const Vec nn = has_after ? normal[after] : normal[before];
      shift = {nn.x * distance, nn.y * distance};
    }
    out.points.push_back(Pt{p[0] + shift.x, p[1] + shift.y, p[2]});
  }
  return out;
}

}  // namespace

// These names are the "type" values in the JSON and the words in the offset messages, and
// KindOfName reads them back.
const char* KindName(EntityKind kind) {
  switch (kind) {
    case EntityKind::kLine: return "line";
    case EntityKind::kText: return "text";
    case EntityKind::kTrace: return "trace";
    case EntityKind::kSolid: return "solid";
    case EntityKind::kPie: return "pie";
    case EntityKind::kCircle: return "circle";
    case EntityKind::kArc: return "arc";
    case EntityKind::kPolyline: return "polyline";
    case EntityKind::kInsert: return "insert";
  }
  return "?";
}

std::optional<EntityKind> KindOfName(const std::string& name) {
  // The kinds are listed by hand, so a new one has to be added here as well as in KindName before
  // its name can be read. The match is exact, case included.
  for (EntityKind k : {EntityKind::kLine, EntityKind::kText, EntityKind::kTrace, EntityKind::kSolid, EntityKind::kPie,
                       EntityKind::kCircle, EntityKind::kArc, EntityKind::kPolyline, EntityKind::kInsert})
    if (name == KindName(k)) return k;
  return std::nullopt;
}

// Shifts in x and y and leaves z. Centres and insertion points are held in points too, so this
// moves an entity of any kind whole.
void Entity::Move(double dx, double dy) {
  for (Pt& p : points) {
    p[0] += dx;
    p[1] += dy;
  }
}

void Entity::Rotate(const Pt& base, double a) {
  const double c = std::cos(a), s = std::sin(a);
  for (Pt& p : points) {
    // Both offsets are taken before p is overwritten, since the new y needs the old x.
    const double x = p[0] - base[0], y = p[1] - base[1];
    p[0] = base[0] + x * c - y * s;
    p[1] = base[1] + x * s + y * c;
  }
  // Directions stored apart from the points have to turn with them; the other kinds lie wholly in
  // their points, and a circle looks the same at any angle. The sums are not brought back into one
  // turn, which ArcSweep allows for by working on the difference.
  switch (kind) {
    case EntityKind::kText:
    case EntityKind::kInsert:
      angle += a;
      break;
    case EntityKind::kPie:
    case EntityKind::kArc:
      start += a;
      end += a;
      break;
    case EntityKind::kLine:
    case EntityKind::kTrace:
    case EntityKind::kSolid:
    case EntityKind::kCircle:
    case EntityKind::kPolyline:
      break;
  }
}

// Describes the first number over the limit, points before sizes and angles, or returns an empty
// string. A second point with y at 1e16 gives "point 2 y 1e+16".
std::string BeyondCoordinateLimit(const Entity& e) {
  auto shown = [](const std::string& what, double v) {
    if (std::isnan(v)) return what + " nan";  // whatever its sign bit says
    char text[64];
    snprintf(text, sizeof text, "%s %g", what.c_str(), v);
    return std::string(text);
  };
  for (size_t i = 0; i < e.points.size(); ++i)
    for (int axis = 0; axis < 3; ++axis)
      if (!WithinCoordinateLimit(e.points[i][axis]))
        return shown("point " + std::to_string(i + 1) + " " + "xyz"[axis], e.points[i][axis]);
  // Checked whatever the kind, so a field that the kind does not use can be reported as well.
  const std::pair<const char*, double> numbers[] = {{"height", e.height},   {"angle", e.angle},
                                                    {"width factor", e.width_factor}, {"width", e.width},
                                                    {"radius", e.radius},   {"start angle", e.start},
                                                    {"end angle", e.end},   {"end width", e.end_width},
                                                    {"scale", e.scale}};
  for (const auto& [what, v] : numbers)
    if (!WithinCoordinateLimit(v)) return shown(what, v);
  return "";
}

// Looks at the blocks in map order, then at the drawing's own entities, and reports the first
// problem. Entities are named by their place in the list counted from 1, not by their id.
std::string CoordinateProblem(const BlockMap& blocks, const std::vector<Entity>& entities) {
  auto first = [](const std::vector<Entity>& list, const std::string& where) -> std::string {
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string beyond = BeyondCoordinateLimit(list[i]);
      if (!beyond.empty())
        return where + " entity " + std::to_string(i + 1) + " has a number beyond the coordinate limit of 1e15: " +
               beyond;
    }
    return "";
  };
  for (const auto& [name, block] : blocks) {
    std::string problem = first(block.entities, "block \"" + name + "\"");
    if (problem.empty() && !(WithinCoordinateLimit(block.base[0]) && WithinCoordinateLimit(block.base[1]) &&
                             WithinCoordinateLimit(block.base[2])))
      problem = "block \"" + name + "\" has a base point beyond the coordinate limit of 1e15";
    if (!problem.empty()) return problem;
  }
  return first(entities, "the drawing's");
}

// Finds out whether the drawing can be flattened within the limits, without expanding it. *block
// is set only when a problem is returned.
std::string BlockProblem(const BlockMap& blocks, const std::vector<Entity>& entities, std::string* block) {
  BlockSizer sizer{blocks, {}, {}, {}};
  for (const auto& [name, def] : blocks) {
    const BlockSize size = sizer.Of(name);
    // Tested before the depth, because a walk that met a cycle returns sizes that cannot be relied
    // on.
    if (!sizer.cycle.empty()) {
      *block = sizer.cycle;
      return "the block draws itself through the inserts in it";
    }
    // The drawing's own insert is one level more than the block's depth, so a block that passes
    // here is not cut short by the depth test in FlattenInto.
    if (size.depth >= kMaxBlockDepth) {
      *block = name;
      return "its inserts of blocks nest more than " + std::to_string(kMaxBlockDepth) + " deep";
    }
  }
  double total = 0;
  for (const Entity& e : entities) {
    if (e.kind != EntityKind::kInsert) continue;
    // Every defined block has been sized by the loop above, so this is a lookup. An insert
    // repeated in the drawing counts again each time.
    total += sizer.Of(e.block).entities;
    if (total > (double)kMaxFlatEntities) {
      *block = e.block;
      return "the drawing's inserts draw more than " + std::to_string(kMaxFlatEntities) + " entities";
    }
  }
  return "";
}

std::vector<Entity> FlattenInsert(const Entity& insert, const BlockMap& blocks) {
  std::vector<Entity> out;
  FlattenInto(insert, blocks, 0, &out);
  return out;
}

// Keeps the drawing order, with what an insert draws standing in the insert's place. The pointers
// must not be null; the result holds copies, so changing it leaves the drawing as it was.
std::vector<Entity> Flatten(const std::vector<const Entity*>& entities, const BlockMap& blocks) {
  std::vector<Entity> out;
  for (const Entity* e : entities) {
    if (e->kind == EntityKind::kInsert)
      FlattenInto(*e, blocks, 0, &out);
    else
      out.push_back(*e);
  }
  return out;
}

// Corners come as start left, start right, end left, end right: a trace from (0, 0) to (10, 0) of
// width 2 gives (0, 1), (0, -1), (10, 1), (10, -1). An outline therefore has to visit them as
// 1-2-4-3. The entity must have two points.
std::array<Pt, 4> TraceCorners(const Entity& t) {
  const Pt& s = t.points[0];
  const Pt& e = t.points[1];
  const double dx = e[0] - s[0], dy = e[1] - s[1];
  const double len = std::hypot(dx, dy);
  // A trace of no length has no direction; it is drawn across the x axis.
  const double ux = len > 0 ? dx / len : 1, uy = len > 0 ? dy / len : 0;
  const double nx = -uy * t.width / 2, ny = ux * t.width / 2;
  return {Pt{s[0] + nx, s[1] + ny, s[2]}, Pt{s[0] - nx, s[1] - ny, s[2]},
          Pt{e[0] + nx, e[1] + ny, e[2]}, Pt{e[0] - nx, e[1] - ny, e[2]}};
}

// An estimate that takes a character as 0.6 of the height wide, with no font consulted. Five
// characters of height 10 at factor 1 make a box of 30 by 10, which runs from (-15, -5) to (15, 5)
// around the point when centred, or up and right from it when not. The corners go round the box,
// turned by the text's angle.
std::array<Pt, 4> TextBox(const Entity& t) {
  const double w = 0.6 * t.height * t.width_factor * (double)TextCharacterCount(t.text);
  const double h = t.height;
  const double x0 = t.centred ? -w / 2 : 0;
  const double y0 = t.centred ? -h / 2 : 0;
  const double c = std::cos(t.angle), s = std::sin(t.angle);
  const Pt& p = t.points[0];
  std::array<Pt, 4> box;
  const double xs[4] = {x0, x0 + w, x0 + w, x0};
  const double ys[4] = {y0, y0, y0 + h, y0 + h};
  for (int i = 0; i < 4; ++i) box[i] = Pt{p[0] + xs[i] * c - ys[i] * s, p[1] + xs[i] * s + ys[i] * c, p[2]};
  return box;
}

std::vector<Pt> ArcPoints(const Entity& e) {
  const double sweep = ArcSweep(e);
  const double start = e.kind == EntityKind::kCircle ? 0 : e.start;
  // Steps of at most 10 degrees: a quarter turn gives 9 steps and 10 points. The small subtraction
  // stops rounding from turning an exact 36 into 37.
  const int steps = std::max(1, (int)std::ceil(sweep / (M_PI / 18) - 1e-9));
  const Pt& c = e.points[0];
  std::vector<Pt> pts;
  // Both ends are included, so a circle's last point falls on its first again. Taking each angle
  // from the start keeps rounding from adding up.
  for (int i = 0; i <= steps; ++i) {
    const double a = start + sweep * i / steps;
    pts.push_back(Pt{c[0] + e.radius * std::cos(a), c[1] + e.radius * std::sin(a), c[2]});
  }
  return pts;
}

// One quad for each segment with a length, corners in order round it. A polyline without width
// gives none, so callers have to use its vertices instead.
std::vector<std::array<Pt, 4>> PolylineSegments(const Entity& e) {
  std::vector<std::array<Pt, 4>> quads;
  if (e.width == 0 && e.end_width == 0) return quads;
  const auto& v = e.points;
  const size_t n = v.size();
  if (n < 2) return quads;
  const size_t segments = e.closed && n > 2 ? n : n - 1;
  double total = 0;
  for (size_t i = 0; i < segments; ++i) total += Length(Sub(v[(i + 1) % n], v[i]));
  // The width at a distance along the polyline.
  auto width_at = [&](double along) { return total > 0 ? e.width + (e.end_width - e.width) * along / total : e.width; };
  double along = 0;
  for (size_t i = 0; i < segments; ++i) {
    const Pt& a = v[i];
    const Pt& b = v[(i + 1) % n];
    const Vec d = Sub(b, a);
    const double len = Length(d);
    const double w0 = width_at(along), w1 = width_at(along + len);
    along += len;
    // A segment of no length has no direction, and the division below would give NaN corners.
    if (len == 0) continue;
    const Vec u{-d.y / len, d.x / len};
    quads.push_back({Pt{a[0] + u.x * w0 / 2, a[1] + u.y * w0 / 2, a[2]}, Pt{b[0] + u.x * w1 / 2, b[1] + u.y * w1 / 2, b[2]},
                     Pt{b[0] - u.x * w1 / 2, b[1] - u.y * w1 / 2, b[2]}, Pt{a[0] - u.x * w0 / 2, a[1] - u.y * w0 / 2, a[2]}});
  }
  return quads;
}

// The smallest upright box around what is drawn, or nothing when there is no finite point.
std::optional<Box> DrawingExtents(const std::vector<const Entity*>& entities, const BlockMap& blocks) {
  std::optional<Box> box;
  auto add = [&](double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    // Starting from the first point, rather than from zeros, keeps the origin out of the box
    // unless something is there.
    if (!box) box = Box{x, y, x, y};
    box->minx = std::min(box->minx, x);
    box->maxx = std::max(box->maxx, x);
    box->miny = std::min(box->miny, y);
    box->maxy = std::max(box->maxy, y);
  };
  for (const Entity& flat : Flatten(entities, blocks)) {
    const Entity* e = &flat;
    switch (e->kind) {
      case EntityKind::kPie:
      // A pie is given the box of its full circle, whatever its angles. An arc is measured by its
      // points instead: one of radius 5 about the origin from 0 to 90 degrees spans 0 to 5 on both
      // axes, where a pie spans -5 to 5.
      case EntityKind::kCircle: {
        const Pt& c = e->points[0];
        add(c[0] - e->radius, c[1] - e->radius);
        add(c[0] + e->radius, c[1] + e->radius);
        break;
      }
      case EntityKind::kArc:
        for (const Pt& p : ArcPoints(*e)) add(p[0], p[1]);
        break;
      case EntityKind::kTrace:
        for (const Pt& p : TraceCorners(*e)) add(p[0], p[1]);
        break;
      case EntityKind::kText:
        for (const Pt& p : TextBox(*e)) add(p[0], p[1]);
        break;
      case EntityKind::kPolyline:
        for (const auto& quad : PolylineSegments(*e))
          for (const Pt& p : quad) add(p[0], p[1]);
        // Needed for polylines without width, which have no quads.
        for (const Pt& p : e->points) add(p[0], p[1]);
        break;
      case EntityKind::kLine:
      case EntityKind::kSolid:
        for (const Pt& p : e->points) add(p[0], p[1]);
        break;
      case EntityKind::kInsert:
        // Flatten left none: one whose block is missing counts as its insertion point.
        for (const Pt& p : e->points) add(p[0], p[1]);
        break;
    }
  }
  return box;
}

// Makes a parallel copy of e placed by the through point, with all other fields, the id included,
// as in e. *problem is written only when nothing is returned.
std::optional<Entity> OffsetThrough(const Entity& e, const Pt& through, std::string* problem) {
  switch (e.kind) {
    case EntityKind::kLine: {
      const Vec d = Sub(e.points[1], e.points[0]);
      const double len = Length(d);
      if (!(len > 0)) {
        *problem = "a line of no length has no direction to offset in";
        return std::nullopt;
      }
      const Vec n{-d.y / len, d.x / len};
      // The sign picks the side: for a line from (0, 0) to (10, 0) and the through point (3, -4),
      // the normal is (0, 1) and the distance -4, so the copy lies at y = -4 with its length
      // unchanged.
      const double distance = Dot(Sub(through, e.points[0]), n);
      Entity out = e;
      out.Move(n.x * distance, n.y * distance);
      return out;
    }
    case EntityKind::kCircle:
    case EntityKind::kArc: {
      // The new radius is the distance from the centre, so the curve grows or shrinks to reach the
      // point. An arc keeps its angles, and the point may lie outside its sweep.
      const double r = Length(Sub(through, e.points[0]));
      if (!(r > 0)) {
        *problem = "the through point is the centre";
        return std::nullopt;
      }
      Entity out = e;
      out.radius = r;
      return out;
    }
    case EntityKind::kPolyline:
      return OffsetPolyline(e, through, problem);
    case EntityKind::kText:
    case EntityKind::kTrace:
    case EntityKind::kSolid:
    case EntityKind::kPie:
    case EntityKind::kInsert:
      break;
  }
  // Of the kinds that get here, insert is the one whose name starts with a vowel.
  const std::string name = KindName(e.kind);
  *problem = (name[0] == 'i' ? "an " : "a ") + name + " cannot be offset";
  return std::nullopt;
}

// Colours 0 and 7 both come out black; any number outside 0 to 9, negative ones included, gets one
// dark grey.
std::string ColorRgb(int color) {
  static const char* const kBasic[] = {"#000000", "#ff0000", "#c8c800", "#00b000", "#00a8a8",
                                       "#0000ff", "#ff00ff", "#000000", "#808080", "#c0c0c0"};
  if (color >= 0 && color <= 9) return kBasic[color];
  return "#606060";
}

namespace {

// An entity's fields in order, for a writer of either kind: the value built (EntityJson) or
// the text written straight (WriteEntityJson), so that the two never differ.
template <class Out>
void EntityFields(const Entity& e, Out& out) {
  out.Int("id", e.id);
  out.Ascii("type", KindName(e.kind));
  out.Points("points", e.points);
  out.Int("color", e.color);
  out.Int("layer", e.layer);
  // Only the fields that mean something for the kind are written. A field added here reaches both
  // outputs, but a value of a new type needs a method in BuildFields and in WriteFields.
  switch (e.kind) {
    case EntityKind::kText:
      out.Text("text", e.text);
      out.Number("height", e.height);
      out.Bool("centred", e.centred);
      out.Number("angle", e.angle);
      out.Number("width_factor", e.width_factor);
      break;
    case EntityKind::kTrace:
      out.Number("width", e.width);
      break;
    case EntityKind::kPie:
      // The centre is also the first of the points, so a pie must have at least one.
      out.Point("center", e.points[0].data());
      out.Number("radius", e.radius);
      out.Number("start", e.start);
      out.Number("end", e.end);
      break;
    case EntityKind::kCircle:
      out.Number("radius", e.radius);
      break;
    case EntityKind::kArc:
      out.Number("radius", e.radius);
      out.Number("start", e.start);
      out.Number("end", e.end);
      break;
    case EntityKind::kPolyline:
      out.Number("width", e.width);
      out.Number("end_width", e.end_width);
      out.Bool("closed", e.closed);
      break;
    case EntityKind::kInsert:
      out.Text("block", e.block);
      out.Number("scale", e.scale);
      out.Number("angle", e.angle);
      break;
    case EntityKind::kLine:
    case EntityKind::kSolid:
      break;
  }
}

// Sets the fields as members of a Json object it refers to but does not own.
struct BuildFields {
  Json& j;
  void Int(const char* key, long v) { j[key] = v; }
  void Ascii(const char* key, const char* v) { j[key] = v; }
  void Text(const char* key, const std::string& v) { j[key] = JsonText(v); }
  void Number(const char* key, double v) { j[key] = JsonNumber(v); }
  void Bool(const char* key, bool v) { j[key] = v; }
  void Point(const char* key, const double* p) { j[key] = JsonPoint(p); }
  void Points(const char* key, const std::vector<Pt>& points) {
    Json a = Json::array();
    for (const Pt& p : points) a.push_back(JsonPoint(p.data()));
    j[key] = std::move(a);
  }
};

// Sends the same fields straight to the writer, without building a value first. The key has to go
// out before its value, which the comma operator guarantees.
struct WriteFields {
  JsonWriter& w;
  void Int(const char* key, long v) { w.Key(key), w.Int(v); }
  void Ascii(const char* key, const char* v) { w.Key(key), w.Text(v); }
  void Text(const char* key, const std::string& v) { w.Key(key), w.Text(v); }
  void Number(const char* key, double v) { w.Key(key), w.Number(v); }
  void Bool(const char* key, bool v) { w.Key(key), w.Bool(v); }
  void Point(const char* key, const double* p) { w.Key(key), w.Point(p); }
  void Points(const char* key, const std::vector<Pt>& points) {
    w.Key(key);
    w.BeginArray();
    for (const Pt& p : points) w.Point(p.data());
    w.EndArray();
  }
};

}  // namespace

Json EntityJson(const Entity& e) {
  Json j = Json::object();
  BuildFields out{j};
  EntityFields(e, out);
  return j;
}

// Writes one complete object at the writer's present position; a key or an enclosing array is up
// to the caller.
void WriteEntityJson(JsonWriter& w, const Entity& e) {
  w.BeginObject();
  WriteFields out{w};
  EntityFields(e, out);
  w.EndObject();
}

// Inserts inside the block are written as inserts that name their block, not expanded.
Json BlockJson(const BlockDef& block) {
  Json entities = Json::array();
  for (const Entity& e : block.entities) entities.push_back(EntityJson(e));
  return Json{{"base", JsonPoint(block.base.data())}, {"entities", entities}};
}

}  // namespace drawingfile
