// The drawing as an ASCII DXF file of release 12, which other CAD programs open.
#include <cmath>
#include <set>

#include "drawing.h"
#include "json.h"

namespace hostsim {

namespace {

class DxfOut {
 public:
  void Group(int code, const std::string& value) {
    char buf[8];
    snprintf(buf, sizeof buf, "%3d", code);
    s_ += buf;
    s_ += "\n" + value + "\n";
  }
  void Group(int code, double v) { Group(code, JsonNumber(std::isfinite(v) ? v : 0.0)); }
  void Int(int code, int v) { Group(code, std::to_string(v)); }
  void Point(int base, const Pt& p) {
    Group(base, p[0]);
    Group(base + 10, p[1]);
    Group(base + 20, p[2]);
  }
  void Table(const char* name, int entries) {
    Group(0, "TABLE");
    Group(2, name);
    Int(70, entries);
  }
  void Common(const char* type, const Entity& e) {
    Group(0, type);
    Group(8, LayerName(e.layer));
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

}  // namespace

bool WriteDrawingDxf(const Drawing& d, const std::string& path, std::string* error) {
  const auto entities = d.Entities();
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  DrawingExtents(entities, &minx, &miny, &maxx, &maxy);
  DxfOut o;
  o.Group(0, "SECTION");
  o.Group(2, "HEADER");
  o.Group(9, "$ACADVER");
  o.Group(1, "AC1009");
  o.Group(9, "$EXTMIN");
  o.Point(10, Pt{minx, miny, 0});
  o.Group(9, "$EXTMAX");
  o.Point(10, Pt{maxx, maxy, 0});
  o.Group(0, "ENDSEC");

  std::set<int> layers{0};
  for (const Entity* e : entities) layers.insert(e->layer);
  o.Group(0, "SECTION");
  o.Group(2, "TABLES");
  o.Table("LTYPE", 1);
  o.Group(0, "LTYPE");
  o.Group(2, "CONTINUOUS");
  o.Int(70, 0);
  o.Group(3, "Solid line");
  o.Int(72, 65);
  o.Int(73, 0);
  o.Group(40, 0.0);
  o.Group(0, "ENDTAB");
  o.Table("LAYER", (int)layers.size());
  for (int layer : layers) {
    o.Group(0, "LAYER");
    o.Group(2, DxfOut::LayerName(layer));
    o.Int(70, 0);
    o.Int(62, 7);
    o.Group(6, "CONTINUOUS");
  }
  o.Group(0, "ENDTAB");
  o.Table("STYLE", 1);
  o.Group(0, "STYLE");
  o.Group(2, "STANDARD");
  o.Int(70, 0);
  o.Group(40, 0.0);
  o.Group(41, 1.0);
  o.Group(50, 0.0);
  o.Int(71, 0);
  o.Group(42, 0.2);
  o.Group(3, "txt");
  o.Group(4, "");
  o.Group(0, "ENDTAB");
  o.Group(0, "ENDSEC");

  o.Group(0, "SECTION");
  o.Group(2, "ENTITIES");
  for (const Entity* e : entities) {
    const auto& p = e->points;
    if (e->type == "line") {
      o.Common("LINE", *e);
      o.Point(10, p[0]);
      o.Point(11, p[1]);
    } else if (e->type == "trace") {
      const auto c = TraceCorners(*e);
      o.Common("TRACE", *e);
      for (int i = 0; i < 4; ++i) o.Point(10 + i, c[i]);
    } else if (e->type == "solid") {
      o.Common("SOLID", *e);
      o.Point(10, p[0]);
      o.Point(11, p[1]);
      o.Point(12, p[2]);
      o.Point(13, p[2]);  // a triangle repeats its third corner
    } else if (e->type == "text") {
      o.Common("TEXT", *e);
      o.Point(10, p[0]);
      o.Group(40, e->height);
      o.Group(1, DxfText(e->text));
      o.Group(50, e->angle * 180 / M_PI);
      o.Group(41, e->width_factor);
      if (e->centred) {
        o.Int(72, 1);
        o.Point(11, p[0]);
      }
    } else if (e->type == "pie") {
      // Release 12 has no filled sector: the slice is drawn as its outline.
      const Pt& c = p[0];
      const Pt a{c[0] + e->radius * std::cos(e->start), c[1] + e->radius * std::sin(e->start), c[2]};
      const Pt b{c[0] + e->radius * std::cos(e->end), c[1] + e->radius * std::sin(e->end), c[2]};
      o.Common("LINE", *e);
      o.Point(10, c);
      o.Point(11, a);
      o.Common("ARC", *e);
      o.Point(10, c);
      o.Group(40, e->radius);
      o.Group(50, e->start * 180 / M_PI);
      o.Group(51, e->end * 180 / M_PI);
      o.Common("LINE", *e);
      o.Point(10, b);
      o.Point(11, c);
    }
  }
  o.Group(0, "ENDSEC");
  o.Group(0, "EOF");
  return ReplaceFileContents(path, o.str(), error);
}

}  // namespace hostsim
