// The drawing as an ASCII DXF file of release 12, which other CAD programs open.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "drawing.h"
#include "dxftext.h"
#include "utf8.h"

namespace hostsim {

namespace {

using drawingfile::DxfText;

struct Group {
  int code;
  std::string value;
};

class DxfOut {
 public:
  void Add(int code, const std::string& value) {
    char buf[8];
    snprintf(buf, sizeof buf, "%3d", code);
    s_ += buf;
    s_ += "\n" + value + "\n";
  }
  void Add(int code, double v) { Add(code, FormatNumber(std::isfinite(v) ? v : 0.0)); }
  void Int(int code, int v) { Add(code, std::to_string(v)); }
  void Groups(std::initializer_list<Group> groups) {
    for (const Group& g : groups) Add(g.code, g.value);
  }
  void Point(int base, const Pt& p) {
    Add(base, p[0]);
    Add(base + 10, p[1]);
    Add(base + 20, p[2]);
  }
  void Common(const char* type, const Entity& e) {
    Add(0, type);
    Add(8, LayerName(e.layer));
    Int(62, e.color);
  }
  static std::string LayerName(int layer) { return std::to_string(layer); }
  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

// The code page the file declares (texts are written by DxfText, in Windows-1252).
const char kCodePage[] = "ANSI_1252";

// The layer of the note that marks a drawing as incomplete.
const char kIncompleteLayer[] = "INCOMPLETE";

void Header(DxfOut& o, const Box& b) {
  o.Groups({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1009"}, {9, "$DWGCODEPAGE"}, {3, kCodePage},
            {9, "$EXTMIN"}});
  o.Point(10, Pt{b.minx, b.miny, 0});
  o.Add(9, "$EXTMAX");
  o.Point(10, Pt{b.maxx, b.maxy, 0});
  o.Add(0, "ENDSEC");
}

// The line type, the layers used (named by number, and the note's layer) and the text style.
void Tables(DxfOut& o, const std::vector<std::string>& layers) {
  o.Groups({{0, "SECTION"}, {2, "TABLES"},
            {0, "TABLE"}, {2, "LTYPE"}, {70, "1"},
            {0, "LTYPE"}, {2, "CONTINUOUS"}, {70, "0"}, {3, "Solid line"}, {72, "65"}, {73, "0"}, {40, "0"},
            {0, "ENDTAB"},
            {0, "TABLE"}, {2, "LAYER"}, {70, std::to_string(layers.size())}});
  for (const std::string& layer : layers)
    o.Groups({{0, "LAYER"}, {2, layer}, {70, "0"}, {62, layer == kIncompleteLayer ? "1" : "7"}, {6, "CONTINUOUS"}});
  o.Groups({{0, "ENDTAB"},
            {0, "TABLE"}, {2, "STYLE"}, {70, "1"},
            {0, "STYLE"}, {2, "STANDARD"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "0.2"},
            {3, "txt"}, {4, ""},
            {0, "ENDTAB"}, {0, "ENDSEC"}});
}

// An angle in degrees in [0, 360).
double Degrees(double radians) {
  double d = std::fmod(radians * 180 / M_PI, 360.0);
  if (d < 0) d += 360;
  return d;
}

// A polyline as POLYLINE, a VERTEX each and SEQEND; the width tapers from start to end along
// its length, so each vertex carries the widths at its own end of its segment.
void WritePolyline(DxfOut& o, const Entity& e) {
  const auto& v = e.points;
  const size_t n = v.size();
  const size_t segments = e.closed && n > 2 ? n : (n ? n - 1 : 0);
  std::vector<double> along{0};
  for (size_t i = 0; i < segments; ++i)
    along.push_back(along.back() + std::hypot(v[(i + 1) % n][0] - v[i][0], v[(i + 1) % n][1] - v[i][1]));
  const double total = along.back();
  auto width_at = [&](double l) { return total > 0 ? e.width + (e.end_width - e.width) * l / total : e.width; };
  o.Common("POLYLINE", e);
  o.Int(66, 1);
  o.Point(10, Pt{0, 0, n ? v[0][2] : 0});
  o.Int(70, e.closed ? 1 : 0);
  o.Add(40, e.width);
  o.Add(41, e.end_width);
  for (size_t i = 0; i < n; ++i) {
    o.Common("VERTEX", e);
    o.Point(10, v[i]);
    o.Add(40, width_at(along[std::min(i, segments)]));
    o.Add(41, width_at(along[std::min(i + 1, segments)]));
  }
  o.Common("SEQEND", e);
}

void WriteEntity(DxfOut& o, const Entity& e, const BlockMap& blocks) {
  const auto& p = e.points;
  switch (e.kind) {
    case EntityKind::kCircle:
      o.Common("CIRCLE", e);
      o.Point(10, p[0]);
      o.Add(40, e.radius);
      break;
    case EntityKind::kArc:
      o.Common("ARC", e);
      o.Point(10, p[0]);
      o.Add(40, e.radius);
      o.Add(50, Degrees(e.start));
      o.Add(51, Degrees(e.end));
      break;
    case EntityKind::kPolyline:
      WritePolyline(o, e);
      break;
    case EntityKind::kInsert:
      // An INSERT of a block the file does not define would make it unreadable.
      if (!blocks.count(e.block)) break;
      o.Common("INSERT", e);
      o.Add(2, DxfText(e.block));
      o.Point(10, p[0]);
      o.Add(41, e.scale);
      o.Add(42, e.scale);
      o.Add(43, e.scale);
      o.Add(50, e.angle * 180 / M_PI);
      break;
    case EntityKind::kLine:
      o.Common("LINE", e);
      o.Point(10, p[0]);
      o.Point(11, p[1]);
      break;
    case EntityKind::kTrace: {
      const auto c = TraceCorners(e);
      o.Common("TRACE", e);
      for (int i = 0; i < 4; ++i) o.Point(10 + i, c[i]);
      break;
    }
    case EntityKind::kSolid:
      o.Common("SOLID", e);
      o.Point(10, p[0]);
      o.Point(11, p[1]);
      o.Point(12, p[2]);
      o.Point(13, p[2]);  // a triangle repeats its third corner
      break;
    case EntityKind::kText:
      o.Common("TEXT", e);
      o.Point(10, p[0]);
      o.Add(40, e.height);
      o.Add(1, DxfText(e.text));
      o.Add(50, e.angle * 180 / M_PI);
      o.Add(41, e.width_factor);
      if (e.centred) {
        o.Int(72, 1);
        o.Point(11, p[0]);
      }
      break;
    case EntityKind::kPie: {
      // Release 12 has no filled sector: the slice is a fan of SOLID triangles, one for each
      // ten degrees at most, under its outline of two LINEs and an ARC.
      const Pt& c = p[0];
      const double sweep = std::clamp(e.end - e.start, -2 * M_PI, 2 * M_PI);
      const int triangles = std::max(1, (int)std::ceil(std::fabs(sweep) / (M_PI / 18) - 1e-9));
      auto on_arc = [&](double angle) {
        return Pt{c[0] + e.radius * std::cos(angle), c[1] + e.radius * std::sin(angle), c[2]};
      };
      for (int i = 0; i < triangles; ++i) {
        o.Common("SOLID", e);
        o.Point(10, c);
        o.Point(11, on_arc(e.start + sweep * i / triangles));
        o.Point(12, on_arc(e.start + sweep * (i + 1) / triangles));
        o.Point(13, on_arc(e.start + sweep * (i + 1) / triangles));
      }
      o.Common("LINE", e);
      o.Point(10, c);
      o.Point(11, on_arc(e.start));
      // An ARC runs counter-clockwise: a slice that turns the other way is drawn from its end.
      o.Common("ARC", e);
      o.Point(10, c);
      o.Add(40, e.radius);
      o.Add(50, (sweep >= 0 ? e.start : e.start + sweep) * 180 / M_PI);
      o.Add(51, (sweep >= 0 ? e.start + sweep : e.start) * 180 / M_PI);
      o.Common("LINE", e);
      o.Point(10, on_arc(e.start + sweep));
      o.Point(11, c);
      break;
    }
  }
}

// The BLOCKS section: each definition as BLOCK, its entities and ENDBLK.
void Blocks(DxfOut& o, const BlockMap& blocks) {
  o.Groups({{0, "SECTION"}, {2, "BLOCKS"}});
  for (const auto& [name, block] : blocks) {
    o.Groups({{0, "BLOCK"}, {8, "0"}, {2, DxfText(name)}, {70, "0"}});
    o.Point(10, block.base);
    o.Add(3, DxfText(name));
    for (const Entity& e : block.entities) WriteEntity(o, e, blocks);
    o.Groups({{0, "ENDBLK"}, {8, "0"}});
  }
  o.Add(0, "ENDSEC");
}

// The mark of a drawing whose run ended on an error: a red TEXT on a layer of its own above
// the drawing, "INCOMPLETE: " and the error.
struct Note {
  std::string text;
  Pt at;
  double height;
};

Note IncompleteNote(const Box& b, const std::string& error) {
  const double size = std::max(b.maxx - b.minx, b.maxy - b.miny);
  const double height = size > 0 ? size / 30 : 2.5;
  return Note{"INCOMPLETE: " + error, Pt{b.minx, b.maxy + height, 0}, height};
}

void WriteNote(DxfOut& o, const Note& note) {
  o.Groups({{0, "TEXT"}, {8, kIncompleteLayer}});
  o.Int(62, 1);
  o.Point(10, note.at);
  o.Add(40, note.height);
  o.Add(1, DxfText(note.text));
}

}  // namespace

std::string DrawingDxfText(const Drawing& d, const RunEnd& end) {
  const auto entities = d.Entities();
  std::set<int> layer_numbers{0};
  for (const Entity* e : entities) layer_numbers.insert(e->layer);
  for (const auto& [name, block] : d.Blocks())
    for (const Entity& e : block.entities) layer_numbers.insert(e.layer);
  std::vector<std::string> layers;
  for (int layer : layer_numbers) layers.push_back(DxfOut::LayerName(layer));
  if (!end.complete) layers.push_back(kIncompleteLayer);
  Box extents = DrawingExtents(entities, d.Blocks()).value_or(Box{0, 0, 0, 0});
  DxfOut o;
  std::optional<Note> note;
  if (!end.complete) {
    note = IncompleteNote(extents, end.error);
    // The extents take in the note (0.6 of its height a character), so that it is in view.
    extents.maxy = note->at[1] + note->height;
    extents.maxx = std::max(extents.maxx, note->at[0] + 0.6 * note->height * (double)TextCharacterCount(note->text));
    // A comment first, for whoever reads the file as text.
    o.Add(999, DxfText("hostsim: incomplete drawing: the run ended on an error: " + end.error));
  }
  Header(o, extents);
  Tables(o, layers);
  if (!d.Blocks().empty()) Blocks(o, d.Blocks());
  o.Groups({{0, "SECTION"}, {2, "ENTITIES"}});
  for (const Entity* e : entities) WriteEntity(o, *e, d.Blocks());
  if (note) WriteNote(o, *note);
  o.Groups({{0, "ENDSEC"}, {0, "EOF"}});
  return o.str();
}

}  // namespace hostsim
