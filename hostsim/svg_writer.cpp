// The drawing as an SVG picture: drawing coordinates inside a group that turns y upwards.
#include <cmath>

#include "drawing.h"

namespace hostsim {

namespace {

std::string Num(double v) { return FormatNumber(v); }

// Text for the picture: the XML specials escaped, and every byte outside printable ASCII as
// '?', since the picture needs no exotic bytes.
std::string XmlText(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += (c < 0x20 || c >= 0x7F) ? '?' : (char)c;
    }
  }
  return out;
}

std::string Polygon(const Pt* pts, int n, const std::string& color) {
  std::string s = "<polygon points=\"";
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + Num(pts[i][0]) + "," + Num(pts[i][1]);
  return s + "\" fill=\"" + color + "\" stroke=\"" + color + "\"/>\n";
}

std::string PieSlice(const Entity& e, const std::string& color) {
  const Pt& c = e.points[0];
  const double cx = c[0], cy = c[1], r = e.radius;
  const double sweep = e.end - e.start;
  if (std::fabs(sweep) >= 2 * M_PI)
    return "<circle cx=\"" + Num(cx) + "\" cy=\"" + Num(cy) + "\" r=\"" + Num(r) + "\" fill=\"" + color +
           "\" stroke=\"#000000\"/>\n";
  const double x1 = cx + r * std::cos(e.start), y1 = cy + r * std::sin(e.start);
  const double x2 = cx + r * std::cos(e.end), y2 = cy + r * std::sin(e.end);
  return "<path d=\"M " + Num(cx) + " " + Num(cy) + " L " + Num(x1) + " " + Num(y1) + " A " + Num(r) + " " +
         Num(r) + " 0 " + (std::fabs(sweep) > M_PI ? "1" : "0") + " " + (sweep >= 0 ? "1" : "0") + " " +
         Num(x2) + " " + Num(y2) + " Z\" fill=\"" + color + "\" stroke=\"#000000\"/>\n";
}

std::string Shape(const Entity& e) {
  const std::string color = ColorRgb(e.color);
  const auto& p = e.points;
  switch (e.kind) {
    case EntityKind::kLine:
      return "<line x1=\"" + Num(p[0][0]) + "\" y1=\"" + Num(p[0][1]) + "\" x2=\"" + Num(p[1][0]) + "\" y2=\"" +
             Num(p[1][1]) + "\" stroke=\"" + color + "\"/>\n";
    case EntityKind::kTrace: {
      const auto c = TraceCorners(e);
      const Pt quad[4] = {c[0], c[2], c[3], c[1]};
      return Polygon(quad, 4, color);
    }
    case EntityKind::kSolid:
      return Polygon(p.data(), 3, color);
    case EntityKind::kPie:
      return PieSlice(e, color);
    case EntityKind::kText: {
      const double deg = e.angle * 180 / M_PI;
      return "<text transform=\"translate(" + Num(p[0][0]) + "," + Num(p[0][1]) + ") scale(1,-1) rotate(" +
             Num(-deg) + ")\" font-family=\"monospace\" font-size=\"" + Num(e.height * 1.2) + "\" fill=\"" +
             color + "\"" + (e.centred ? " text-anchor=\"middle\" dominant-baseline=\"central\"" : "") + ">" +
             XmlText(e.text) + "</text>\n";
    }
  }
  return "";
}

}  // namespace

std::string DrawingSvgText(const Drawing& d) {
  const auto entities = d.Entities();
  Box b = DrawingExtents(entities).value_or(Box{0, 0, 100, 100});
  double w = b.maxx - b.minx, h = b.maxy - b.miny;
  const double margin = std::max(std::max(w, h) * 0.05, 1e-6);
  if (w <= 0) w = 0;
  if (h <= 0) h = 0;
  const double minx = b.minx - margin, miny = b.miny - margin;
  w += 2 * margin;
  h += 2 * margin;
  // 800 pixels across the longer side.
  const double px = 800 / std::max(w, h);
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(std::round(w * px)) + "\" height=\"" +
       Num(std::round(h * px)) + "\" viewBox=\"" + Num(minx) + " " + Num(-(miny + h)) + " " + Num(w) + " " +
       Num(h) + "\">\n";
  s += "<rect x=\"" + Num(minx) + "\" y=\"" + Num(-(miny + h)) + "\" width=\"" + Num(w) + "\" height=\"" +
       Num(h) + "\" fill=\"#ffffff\"/>\n";
  // Strokes are 1.5 pixels wide whatever the drawing's scale.
  s += "<g transform=\"scale(1,-1)\" stroke-width=\"" + Num(1.5 / px) + "\" stroke-linecap=\"round\">\n";
  for (const Entity* e : entities) s += Shape(*e);
  s += "</g>\n</svg>\n";
  return s;
}

}  // namespace hostsim
