// The drawing as an ASCII DXF file of release 12, which other CAD programs open.
#include <cmath>
#include <cstdio>
#include <set>

#include "drawing.h"

namespace hostsim {

namespace {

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

// DXF text values are single lines of plain bytes.
std::string DxfText(const std::string& t) {
  std::string out;
  for (unsigned char c : t) out += (c < 0x20) ? ' ' : (char)c;
  return out;
}

void Header(DxfOut& o, const Box& b) {
  o.Groups({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1009"}, {9, "$EXTMIN"}});
  o.Point(10, Pt{b.minx, b.miny, 0});
  o.Add(9, "$EXTMAX");
  o.Point(10, Pt{b.maxx, b.maxy, 0});
  o.Add(0, "ENDSEC");
}

// The line type, the layers used (named by number) and the text style.
void Tables(DxfOut& o, const std::set<int>& layers) {
  o.Groups({{0, "SECTION"}, {2, "TABLES"},
            {0, "TABLE"}, {2, "LTYPE"}, {70, "1"},
            {0, "LTYPE"}, {2, "CONTINUOUS"}, {70, "0"}, {3, "Solid line"}, {72, "65"}, {73, "0"}, {40, "0"},
            {0, "ENDTAB"},
            {0, "TABLE"}, {2, "LAYER"}, {70, std::to_string(layers.size())}});
  for (int layer : layers)
    o.Groups({{0, "LAYER"}, {2, DxfOut::LayerName(layer)}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"}});
  o.Groups({{0, "ENDTAB"},
            {0, "TABLE"}, {2, "STYLE"}, {70, "1"},
            {0, "STYLE"}, {2, "STANDARD"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "0.2"},
            {3, "txt"}, {4, ""},
            {0, "ENDTAB"}, {0, "ENDSEC"}});
}

void WriteEntity(DxfOut& o, const Entity& e) {
  const auto& p = e.points;
  switch (e.kind) {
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
      // Release 12 has no filled sector: the slice is drawn as its outline.
      const Pt& c = p[0];
      const Pt a{c[0] + e.radius * std::cos(e.start), c[1] + e.radius * std::sin(e.start), c[2]};
      const Pt b{c[0] + e.radius * std::cos(e.end), c[1] + e.radius * std::sin(e.end), c[2]};
      o.Common("LINE", e);
      o.Point(10, c);
      o.Point(11, a);
      o.Common("ARC", e);
      o.Point(10, c);
      o.Add(40, e.radius);
      o.Add(50, e.start * 180 / M_PI);
      o.Add(51, e.end * 180 / M_PI);
      o.Common("LINE", e);
      o.Point(10, b);
      o.Point(11, c);
      break;
    }
  }
}

}  // namespace

std::string DrawingDxfText(const Drawing& d) {
  const auto entities = d.Entities();
  std::set<int> layers{0};
  for (const Entity* e : entities) layers.insert(e->layer);
  DxfOut o;
  Header(o, DrawingExtents(entities).value_or(Box{0, 0, 0, 0}));
  Tables(o, layers);
  o.Groups({{0, "SECTION"}, {2, "ENTITIES"}});
  for (const Entity* e : entities) WriteEntity(o, *e);
  o.Groups({{0, "ENDSEC"}, {0, "EOF"}});
  return o.str();
}

}  // namespace hostsim
