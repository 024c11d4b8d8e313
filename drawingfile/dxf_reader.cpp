// The DXF reader: the file as group pairs (a code line and a value line), then its sections.
// Only what the model draws is taken from an entity; handles, owners, subclass markers,
// extended data and the tables other than the layers are passed over.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "dxftext.h"
#include "reader.h"

namespace drawingfile {

namespace {

struct Group {
  int code;
  std::string_view value;
  int line;  // of the code
};

// What failed, at which line of the file.
struct DxfError {
  std::string text;
};

[[noreturn]] void Fail(int line, const std::string& what) { throw DxfError{"line " + std::to_string(line) + ": " + what}; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A value as the file shows it in a message: quoted, cut short when long.
std::string Shown(std::string_view v) {
  std::string s;
  for (char c : v.substr(0, 40)) s += (unsigned char)c < 0x20 ? '?' : c;
  return "\"" + s + (v.size() > 40 ? "...\"" : "\"");
}

std::vector<Group> SplitGroups(std::string_view text) {
  std::vector<Group> groups;
  // A byte order mark before the first code is no part of it.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t at = 0;
  int line = 0;
  auto next_line = [&](std::string_view* out) {
    if (at >= text.size()) return false;
    const size_t end = text.find('\n', at);
    const size_t stop = end == std::string_view::npos ? text.size() : end;
    std::string_view l = text.substr(at, stop - at);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    at = end == std::string_view::npos ? text.size() : end + 1;
    ++line;
    *out = l;
    return true;
  };
  std::string_view code_line, value;
  while (next_line(&code_line)) {
    const int code_at = line;
    const std::string_view c = Trim(code_line);
    if (c.empty() && at >= text.size()) break;  // blank lines at the very end
    int code = 0;
    const auto r = std::from_chars(c.data(), c.data() + c.size(), code);
    if (c.empty() || r.ec != std::errc() || r.ptr != c.data() + c.size() || code < -5 || code > 1071)
      Fail(code_at, Shown(c) + " is not a group code");
    if (!next_line(&value)) Fail(code_at, "group code " + std::to_string(code) + " has no value (the file ends)");
    groups.push_back({code, value, code_at});
    // What follows the end of the file (blank lines, padding) is no part of it.
    if (code == 0 && Trim(value) == "EOF") break;
  }
  return groups;
}

double Number(const Group& g) {
  std::string_view v = Trim(g.value);
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  double d = 0;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), d);
  if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(d))
    Fail(g.line + 1, "group " + std::to_string(g.code) + " wants a number, not " + Shown(g.value));
  return d;
}

long Integer(const Group& g) {
  const std::string_view v = Trim(g.value);
  long n = 0;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size())
    Fail(g.line + 1, "group " + std::to_string(g.code) + " wants a whole number, not " + Shown(g.value));
  return n;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
         });
}

// The groups of one entity: from its 0 group to the next.
struct Span {
  const Group* begin;
  const Group* end;
  std::string_view type() const { return Trim(begin->value); }
  int line() const { return begin->line; }
  const Group* Find(int code) const {
    for (const Group* g = begin + 1; g < end; ++g)
      if (g->code == code) return g;
    return nullptr;
  }
  double Num(int code, double fallback) const {
    const Group* g = Find(code);
    return g ? Number(*g) : fallback;
  }
  long Int(int code, long fallback) const {
    const Group* g = Find(code);
    return g ? Integer(*g) : fallback;
  }
  Pt Point(int code) const { return Pt{Num(code, 0), Num(code + 10, 0), Num(code + 20, 0)}; }
};

constexpr double kDegree = M_PI / 180;

class Reader {
 public:
  explicit Reader(std::string_view text) : groups_(SplitGroups(text)) {}

  DrawingData Read() {
    while (i_ < groups_.size()) {
      const Group& g = groups_[i_];
      if (g.code == 999) {
        ++i_;
        continue;
      }
      if (g.code == 0 && Trim(g.value) == "EOF") break;
      if (g.code != 0 || Trim(g.value) != "SECTION") Fail(g.line, "a SECTION was expected, not " + Describe(g));
      Section();
    }
    CheckInserts();
    std::string block;
    const std::string problem = BlockProblem(out_.blocks, out_.entities, &block);
    if (!problem.empty()) Fail(block_lines_[block], "the BLOCK " + Shown(block) + ": " + problem);
    if (const std::string beyond = CoordinateProblem(out_.blocks, out_.entities); !beyond.empty())
      throw DxfError{beyond};
    Summarise();
    return std::move(out_);
  }

 private:
  std::string Describe(const Group& g) const {
    return g.code == 0 ? Shown(Trim(g.value)) : "group " + std::to_string(g.code) + " " + Shown(g.value);
  }

  bool AtEnd() const { return i_ >= groups_.size(); }
  const Group& Here() const { return groups_[i_]; }
  bool AtZero(std::string_view type) const { return !AtEnd() && Here().code == 0 && Trim(Here().value) == type; }

  // The groups from here to the next 0 group; i_ moves past them.
  Span TakeSpan() {
    const size_t first = i_++;
    while (i_ < groups_.size() && groups_[i_].code != 0) ++i_;
    return Span{&groups_[first], groups_.data() + i_};
  }

  void Section() {
    const int section_line = Here().line;
    ++i_;
    if (AtEnd() || Here().code != 2) Fail(section_line, "the SECTION has no name (group 2)");
    const std::string name(Trim(Here().value));
    ++i_;
    auto unended = [&] {
      Fail(section_line, "the " + name + " section has no ENDSEC: the file ends early");
    };
    if (name == "ENTITIES" || name == "BLOCKS") {
      while (!AtZero("ENDSEC")) {
        if (AtEnd()) unended();
        if (Here().code != 0) {
          // A stray group between entities: passed over, as other readers do.
          ++i_;
          continue;
        }
        if (name == "BLOCKS")
          Block(unended);
        else
          ReadEntity(&out_.entities, false, unended);
      }
    } else {
      while (!AtZero("ENDSEC")) {
        if (AtEnd()) unended();
        if (name == "HEADER") HeaderVariable();
        else if (name == "TABLES" && AtZero("LAYER")) Layer();
        else ++i_;
      }
    }
    ++i_;  // ENDSEC
  }

  void HeaderVariable() {
    const Group& g = Here();
    ++i_;
    if (g.code != 9 || AtEnd()) return;
    const Group& v = Here();
    if (Trim(g.value) == "$ACADVER") version_ = std::string(Trim(v.value));
  }

  void Layer() {
    const Span s = TakeSpan();
    const Group* name = s.Find(2);
    if (name != nullptr) layer_colors_[std::string(name->value)] = (int)std::labs(s.Int(62, 7));
  }

  // Files of release 2007 (AC1021) and later hold UTF-8; older ones are read as Windows-1252,
  // the code page of the files hostsim writes.
  bool Utf8() const { return version_ >= "AC1021"; }

  std::string Text(const Group* g) const { return g ? DecodeDxfText(g->value, Utf8()) : std::string(); }

  template <typename Unended>
  void Block(Unended unended) {
    if (!AtZero("BLOCK")) {
      // Anything else between blocks is passed over.
      TakeSpan();
      return;
    }
    const Span head = TakeSpan();
    const Group* name_group = head.Find(2);
    if (name_group == nullptr) Fail(head.line(), "the BLOCK has no name (group 2)");
    const std::string name = Text(name_group);
    if (name.empty()) Fail(head.line(), "the BLOCK has an empty name");
    BlockDef block;
    block.base = head.Point(10);
    const long flags = head.Int(70, 0);
    // The blocks of model and paper space hold what the ENTITIES section holds (or paper
    // space, which is no part of the drawing); an external reference is another file.
    const std::string_view prefix = std::string_view(name).substr(0, 12);
    const bool space = SameIgnoringCase(prefix, "*model_space") || SameIgnoringCase(prefix, "*paper_space") ||
                       SameIgnoringCase(prefix, "$model_space") || SameIgnoringCase(prefix, "$paper_space");
    const bool xref = (flags & 4) != 0;
    while (!AtZero("ENDBLK")) {
      if (AtEnd()) Fail(head.line(), "the BLOCK " + Shown(name) + " has no ENDBLK: the file ends early");
      if (AtZero("ENDSEC") || AtZero("BLOCK"))
        Fail(head.line(), "the BLOCK " + Shown(name) + " has no ENDBLK before the next " + std::string(Trim(Here().value)));
      if (Here().code != 0) {
        ++i_;
        continue;
      }
      ReadEntity(&block.entities, true, unended);
    }
    TakeSpan();  // ENDBLK
    if (space) return;
    if (xref) {
      skipped_blocks_.insert(name);
      Leave("BLOCK " + name + " (an external reference)", head.line());
      return;
    }
    if (out_.blocks.count(name)) Fail(head.line(), "a second BLOCK named " + Shown(name));
    int id = 1;
    for (drawingfile::Entity& e : block.entities) e.id = id++;
    out_.blocks[name] = std::move(block);
    block_lines_[name] = head.line();
  }

  // One entity, with the VERTEX or ATTRIB entities and the SEQEND that follow it.
  template <typename Unended>
  void ReadEntity(std::vector<drawingfile::Entity>* into, bool in_block, Unended unended) {
    const Span s = TakeSpan();
    const std::string type(s.type());
    std::vector<Span> vertices;
    const bool polyline = type == "POLYLINE";
    // An INSERT says that attributes follow; one that says so without any has none.
    const bool attributes = type == "INSERT" && s.Int(66, 0) == 1 && (AtZero("ATTRIB") || AtZero("SEQEND"));
    if (polyline || attributes) {
      // What follows up to SEQEND belongs to this entity.
      while (!AtZero("SEQEND")) {
        if (AtEnd()) unended();
        if (AtZero("ENDSEC") || AtZero("ENDBLK") || (Here().code == 0 && !AtZero("VERTEX") && !AtZero("ATTRIB")))
          Fail(s.line(), "the " + type + " has no SEQEND");
        const Span v = TakeSpan();
        if (polyline && v.type() != "VERTEX") Fail(v.line(), "a POLYLINE holds VERTEX entities, not " + std::string(v.type()));
        vertices.push_back(v);
      }
      TakeSpan();  // SEQEND
      if (!polyline && !vertices.empty()) Leave("ATTRIB (the attributes of an INSERT)", vertices[0].line(), (int)vertices.size());
    }
    if (type == "VERTEX" || type == "SEQEND") Fail(s.line(), "a " + type + " outside a POLYLINE");
    // Paper space is no part of the drawing.
    if (!in_block && s.Int(67, 0) == 1) {
      ++paper_space_;
      return;
    }
    // Entities are drawn in the x-y plane: one whose plane is another is left out.
    if (const Group* ez = s.Find(230)) {
      const double z = Number(*ez);
      if (z <= 0 || std::fabs(s.Num(210, 0)) > 1e-9 || std::fabs(s.Num(220, 0)) > 1e-9) {
        Leave(type + " (not in the x-y plane)", s.line());
        return;
      }
    }
    drawingfile::Entity e;
    e.layer = LayerNumber(s);
    e.color = Colour(s);
    if (type == "LINE") {
      e.kind = EntityKind::kLine;
      e.points = {s.Point(10), s.Point(11)};
    } else if (type == "CIRCLE" || type == "ARC") {
      e.kind = type == "CIRCLE" ? EntityKind::kCircle : EntityKind::kArc;
      e.points = {s.Point(10)};
      e.radius = Radius(s);
      if (e.kind == EntityKind::kArc) {
        e.start = s.Num(50, 0) * kDegree;
        e.end = s.Num(51, 0) * kDegree;
      }
    } else if (type == "TEXT") {
      e.kind = EntityKind::kText;
      e.text = Text(s.Find(1));
      const Group* height = s.Find(40);
      if (height == nullptr) Fail(s.line(), "the TEXT has no height (group 40)");
      e.height = Number(*height);
      e.angle = s.Num(50, 0) * kDegree;
      e.width_factor = s.Num(41, 1);
      const long h = s.Int(72, 0), v = s.Int(73, 0);
      // Centred (and middle) texts are placed by their second point; the other alignments
      // are drawn from their first.
      e.centred = h == 1 || h == 4 || (h == 0 && v == 2);
      e.points = {e.centred && s.Find(11) ? s.Point(11) : s.Point(10)};
    } else if (type == "SOLID" || type == "TRACE") {
      Quad(s, type == "TRACE", e, into);
      return;
    } else if (type == "POLYLINE") {
      if (!Polyline(s, vertices, e)) return;
    } else if (type == "LWPOLYLINE") {
      LwPolyline(s, e);
    } else if (type == "INSERT" || type == "DIMENSION") {
      if (!Insert(s, type, e)) return;
    } else {
      Leave(type, s.line());
      return;
    }
    e.id = (int)into->size() + 1;
    into->push_back(std::move(e));
  }

  double Radius(const Span& s) {
    const Group* g = s.Find(40);
    if (g == nullptr) Fail(s.line(), "the " + std::string(s.type()) + " has no radius (group 40)");
    const double r = Number(*g);
    if (r < 0) Fail(g->line, "the " + std::string(s.type()) + " has a negative radius");
    return r;
  }

  // A SOLID or TRACE: four corners, drawn 1-2-4-3. A trace whose corners make a rectangle is
  // one trace; anything else is one or two solid triangles.
  void Quad(const Span& s, bool trace, drawingfile::Entity& e, std::vector<drawingfile::Entity>* into) {
    const Pt a = s.Point(10), b = s.Point(11), c = s.Point(12);
    const Pt d = s.Find(13) ? s.Point(13) : c;
    auto mid = [](const Pt& p, const Pt& q) { return Pt{(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2}; };
    auto dist = [](const Pt& p, const Pt& q) { return std::hypot(p[0] - q[0], p[1] - q[1]); };
    if (trace) {
      // A rectangle: a, b across the start, c, d the same pair moved along a line at right
      // angles to it. It is the trace from the middle of a-b to the middle of c-d.
      const double ux = c[0] - a[0], uy = c[1] - a[1];
      const double size = std::max({1.0, std::fabs(ux), std::fabs(uy), dist(a, b)});
      const bool rectangle = std::hypot(ux - (d[0] - b[0]), uy - (d[1] - b[1])) <= 1e-9 * size &&
                             std::fabs(ux * (b[0] - a[0]) + uy * (b[1] - a[1])) <= 1e-9 * size * size;
      if (rectangle) {
        e.kind = EntityKind::kTrace;
        e.points = {mid(a, b), mid(c, d)};
        e.width = dist(a, b);
        e.id = (int)into->size() + 1;
        into->push_back(e);
        return;
      }
    }
    e.kind = EntityKind::kSolid;
    e.points = {a, b, c};
    e.id = (int)into->size() + 1;
    into->push_back(e);
    if (dist(c, d) > 0) {
      e.points = {b, d, c};
      e.id = (int)into->size() + 1;
      into->push_back(e);
    }
  }

  // The points of an arc segment of a polyline from p to q with the bulge (the tangent of a
  // quarter of its angle; positive counter-clockwise), q itself excluded.
  static void BulgePoints(const Pt& p, const Pt& q, double bulge, std::vector<Pt>* out) {
    out->push_back(p);
    const double theta = 4 * std::atan(bulge);
    const double dx = q[0] - p[0], dy = q[1] - p[1];
    const double chord = std::hypot(dx, dy);
    if (std::fabs(theta) < 1e-9 || chord == 0) return;
    const double h = chord / 2 / std::tan(theta / 2);
    const double cx = (p[0] + q[0]) / 2 - dy / chord * h, cy = (p[1] + q[1]) / 2 + dx / chord * h;
    const double r = std::hypot(p[0] - cx, p[1] - cy);
    const double a0 = std::atan2(p[1] - cy, p[0] - cx);
    const int steps = std::max(2, (int)std::ceil(std::fabs(theta) / (M_PI / 18)));
    for (int k = 1; k < steps; ++k) {
      const double a = a0 + theta * k / steps;
      out->push_back(Pt{cx + r * std::cos(a), cy + r * std::sin(a), p[2]});
    }
  }

  struct Vertex {
    Pt at;
    double start_width, end_width, bulge;
  };

  // The model's polyline of the vertices: bulges become points along their arcs; the width
  // runs from the first vertex's start width to the last segment's end width.
  static void MakePolyline(const std::vector<Vertex>& v, bool closed, drawingfile::Entity& e) {
    e.kind = EntityKind::kPolyline;
    e.closed = closed && v.size() > 2;
    for (size_t k = 0; k < v.size(); ++k) {
      const bool has_next = k + 1 < v.size() || e.closed;
      if (has_next && v[k].bulge != 0)
        BulgePoints(v[k].at, v[(k + 1) % v.size()].at, v[k].bulge, &e.points);
      else
        e.points.push_back(v[k].at);
    }
    if (v.empty()) return;
    e.width = v.front().start_width;
    e.end_width = e.closed || v.size() < 2 ? v.back().end_width : v[v.size() - 2].end_width;
  }

  bool Polyline(const Span& s, const std::vector<Span>& vertices, drawingfile::Entity& e) {
    const long flags = s.Int(70, 0);
    if (flags & 16) {
      Leave("POLYLINE (a 3D mesh)", s.line());
      return false;
    }
    if (flags & 64) {
      Leave("POLYLINE (a polyface mesh)", s.line());
      return false;
    }
    const double start = s.Num(40, 0), end = s.Num(41, 0);
    std::vector<Vertex> v;
    for (const Span& vertex : vertices) {
      // Spline frame control points shape the curve but are not on it.
      if (vertex.Int(70, 0) & 16) continue;
      v.push_back({vertex.Point(10), vertex.Num(40, start), vertex.Num(41, end), vertex.Num(42, 0)});
    }
    if (v.empty()) {
      Leave("POLYLINE (without vertices)", s.line());
      return false;
    }
    MakePolyline(v, flags & 1, e);
    return true;
  }

  void LwPolyline(const Span& s, drawingfile::Entity& e) {
    const double constant = s.Num(43, 0);
    const double z = s.Num(38, 0);
    std::vector<Vertex> v;
    for (const Group* g = s.begin + 1; g < s.end; ++g) {
      if (g->code == 10) v.push_back({Pt{Number(*g), 0, z}, constant, constant, 0});
      if (v.empty()) continue;
      if (g->code == 20) v.back().at[1] = Number(*g);
      if (g->code == 40) v.back().start_width = Number(*g);
      if (g->code == 41) v.back().end_width = Number(*g);
      if (g->code == 42) v.back().bulge = Number(*g);
    }
    if (v.empty()) Fail(s.line(), "the LWPOLYLINE has no vertices");
    MakePolyline(v, s.Int(70, 0) & 1, e);
  }

  bool Insert(const Span& s, const std::string& type, drawingfile::Entity& e) {
    const Group* name = s.Find(2);
    if (name == nullptr) {
      if (type == "DIMENSION") {
        Leave("DIMENSION (without its block)", s.line());
        return false;
      }
      Fail(s.line(), "the INSERT names no block (group 2)");
    }
    e.kind = EntityKind::kInsert;
    e.block = Text(name);
    if (skipped_blocks_.count(e.block)) {
      Leave("INSERT of " + e.block + " (an external reference)", s.line());
      return false;
    }
    if (type == "DIMENSION") {
      // A dimension's block is drawn where it stands.
      e.points = {Pt{0, 0, 0}};
      inserts_.push_back({e.block, s.line(), type});
      return true;
    }
    e.points = {s.Point(10)};
    const double x = s.Num(41, 1), y = s.Num(42, 1);
    e.scale = x;
    e.angle = s.Num(50, 0) * kDegree;
    if (std::fabs(std::fabs(x) - std::fabs(y)) > 1e-9 * std::max(1.0, std::fabs(x)) || (x < 0) != (y < 0))
      Leave("INSERT scaled differently in x and y (drawn at its x scale)", s.line());
    if (s.Int(70, 1) > 1 || s.Int(71, 1) > 1) Leave("INSERT in rows and columns (drawn once)", s.line());
    inserts_.push_back({e.block, s.line(), type});
    return true;
  }

  // Layers are numbers in the model: a layer named by a whole number keeps it, any other is 0.
  int LayerNumber(const Span& s) {
    const Group* g = s.Find(8);
    if (g == nullptr) return 0;
    const std::string_view v = Trim(g->value);
    int n = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    if (!v.empty() && r.ec == std::errc() && r.ptr == v.data() + v.size()) return n;
    named_layers_.insert(std::string(v));
    return 0;
  }

  // The entity's colour number; by layer (256, or none given) the layer's, by block (0) 7.
  int Colour(const Span& s) {
    long c = s.Int(62, 256);
    if (c == 256) {
      const Group* layer = s.Find(8);
      auto it = layer ? layer_colors_.find(std::string(layer->value)) : layer_colors_.end();
      c = it == layer_colors_.end() ? 7 : it->second;
    }
    c = std::labs(c);
    return c == 0 || c > 255 ? 7 : (int)c;
  }

  void CheckInserts() {
    for (const auto& in : inserts_)
      if (!out_.blocks.count(in.block))
        Fail(in.line, "the " + in.type + " draws the block " + Shown(in.block) + ", which the file does not define");
  }

  // What was left out: counted by name, with the line of the first.
  void Leave(const std::string& what, int line, int count = 1) {
    auto& l = left_[what];
    if (l.count == 0) {
      l.line = line;
      order_.push_back(what);
    }
    l.count += count;
  }

  void Summarise() {
    for (const std::string& what : order_) {
      const auto& l = left_[what];
      out_.warnings.push_back("left out " + std::to_string(l.count) + " " + what + (l.count > 1 ? ", the first" : "") +
                              " at line " + std::to_string(l.line) + ": hostsim does not draw it");
    }
    if (paper_space_ > 0)
      out_.warnings.push_back("left out " + std::to_string(paper_space_) + " entities of paper space");
    if (!named_layers_.empty()) {
      std::string names;
      for (const std::string& n : named_layers_) names += (names.empty() ? "" : ", ") + Shown(n);
      out_.warnings.push_back("layers are numbers here: what is on the layers " + names + " is on layer 0");
    }
  }

  struct InsertAt {
    std::string block;
    int line;
    std::string type;
  };
  struct Left {
    int count = 0;
    int line = 0;
  };

  std::vector<Group> groups_;
  size_t i_ = 0;
  DrawingData out_;
  std::string version_ = "AC1009";
  std::map<std::string, int> layer_colors_;
  std::set<std::string> skipped_blocks_;
  std::map<std::string, int> block_lines_;
  std::vector<InsertAt> inserts_;
  std::map<std::string, Left> left_;
  std::vector<std::string> order_;
  int paper_space_ = 0;
  std::set<std::string> named_layers_;
};

}  // namespace

bool ParseDxf(std::string_view text, DrawingData* out, std::string* error) {
  // A binary DXF file has a NUL byte at the end of its first line.
  if (text.substr(0, 32).find('\0') != std::string_view::npos) {
    *error = "a binary file, not an ASCII DXF file (a binary DXF file has to be saved as ASCII DXF first)";
    return false;
  }
  try {
    Reader reader(text);
    *out = reader.Read();
    return true;
  } catch (const DxfError& e) {
    *error = e.text;
    return false;
  }
}

}  // namespace drawingfile
