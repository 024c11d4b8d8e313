// The drawing as an SVG picture: drawing coordinates inside a group that turns y upwards.
#include <cmath>
#include <cstdio>

#include "drawing.h"
#include "json.h"

namespace hostsim {

namespace {

std::string Num(double v) { return JsonNumber(v); }

std::string XmlText(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else if (c < 0x20 || c >= 0x7F) out += '?';  // the picture needs no exotic bytes
    else out += (char)c;
  }
  return out;
}

std::string Polygon(const Pt* pts, int n, const std::string& color) {
  std::string s = "<polygon points=\"";
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + Num(pts[i][0]) + "," + Num(pts[i][1]);
  return s + "\" fill=\"" + color + "\" stroke=\"" + color + "\"/>\n";
}

}  // namespace

bool WriteDrawingSvg(const Drawing& d, const std::string& path, std::string* error) {
  const auto entities = d.Entities();
  double minx = 0, miny = 0, maxx = 100, maxy = 100;
  DrawingExtents(entities, &minx, &miny, &maxx, &maxy);
  double w = maxx - minx, h = maxy - miny;
  const double margin = std::max(std::max(w, h) * 0.05, 1e-6);
  if (w <= 0) w = 0;
  if (h <= 0) h = 0;
  minx -= margin;
  miny -= margin;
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
  for (const Entity* e : entities) {
    const std::string color = ColorRgb(e->color);
    const auto& p = e->points;
    if (e->type == "line") {
      s += "<line x1=\"" + Num(p[0][0]) + "\" y1=\"" + Num(p[0][1]) + "\" x2=\"" + Num(p[1][0]) + "\" y2=\"" +
           Num(p[1][1]) + "\" stroke=\"" + color + "\"/>\n";
    } else if (e->type == "trace") {
      const auto c = TraceCorners(*e);
      const Pt quad[4] = {c[0], c[2], c[3], c[1]};
      s += Polygon(quad, 4, color);
    } else if (e->type == "solid") {
      s += Polygon(p.data(), 3, color);
    } else if (e->type == "pie") {
      const double cx = p[0][0], cy = p[0][1], r = e->radius;
      const double sweep = e->end - e->start;
      if (std::fabs(sweep) >= 2 * M_PI) {
        s += "<circle cx=\"" + Num(cx) + "\" cy=\"" + Num(cy) + "\" r=\"" + Num(r) + "\" fill=\"" + color +
             "\" stroke=\"#000000\"/>\n";
      } else {
        const double x1 = cx + r * std::cos(e->start), y1 = cy + r * std::sin(e->start);
        const double x2 = cx + r * std::cos(e->end), y2 = cy + r * std::sin(e->end);
        s += "<path d=\"M " + Num(cx) + " " + Num(cy) + " L " + Num(x1) + " " + Num(y1) + " A " + Num(r) + " " +
             Num(r) + " 0 " + (std::fabs(sweep) > M_PI ? "1" : "0") + " " + (sweep >= 0 ? "1" : "0") + " " +
             Num(x2) + " " + Num(y2) + " Z\" fill=\"" + color +
             "\" stroke=\"#000000\"/>\n";
      }
    } else if (e->type == "text") {
      const double deg = e->angle * 180 / M_PI;
      s += "<text transform=\"translate(" + Num(p[0][0]) + "," + Num(p[0][1]) + ") scale(1,-1) rotate(" +
           Num(-deg) + ")\" font-family=\"monospace\" font-size=\"" + Num(e->height * 1.2) + "\" fill=\"" +
           color + "\"" + (e->centred ? " text-anchor=\"middle\" dominant-baseline=\"central\"" : "") + ">" +
           XmlText(e->text) + "</text>\n";
    }
  }
  s += "</g>\n</svg>\n";
  return ReplaceFileContents(path, s, error);
}

}  // namespace hostsim
