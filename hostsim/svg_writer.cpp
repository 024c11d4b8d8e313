// The drawing as an SVG picture: drawing coordinates inside a group that turns y upwards.
#include <cmath>
#include <vector>

#include "drawing.h"
#include "utf8.h"

namespace hostsim {

namespace {

std::string Num(double v) { return FormatNumber(v); }

// Text for the picture as UTF-8 with & < > " escaped. Bytes that are not UTF-8 are read
// as Latin-1; a character that XML cannot carry (a control, U+FFFE, U+FFFF) is shown as the
// replacement character U+FFFD.
std::string XmlText(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t n;
    const char32_t c = TextCharacterAt(s, i, &n);
    i += n;
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF) AppendUtf8(0xFFFD, &out);
        else AppendUtf8(c, &out);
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

std::string Points(const std::vector<Pt>& pts) {
  std::string s;
  for (size_t i = 0; i < pts.size(); ++i) s += (i ? " " : "") + Num(pts[i][0]) + "," + Num(pts[i][1]);
  return s;
}

std::string Circle(const Pt& c, double r, const std::string& color) {
  return "<circle cx=\"" + Num(c[0]) + "\" cy=\"" + Num(c[1]) + "\" r=\"" + Num(r) + "\" fill=\"none\" stroke=\"" + color +
         "\"/>\n";
}

// An arc counter-clockwise from start to end; one whose ends meet is a circle.
std::string Arc(const Entity& e, const std::string& color) {
  const Pt& c = e.points[0];
  double sweep = std::fmod(e.end - e.start, 2 * M_PI);
  if (!(sweep > 1e-12)) sweep += 2 * M_PI;
  if (sweep >= 2 * M_PI - 1e-12) return Circle(c, e.radius, color);
  const double x1 = c[0] + e.radius * std::cos(e.start), y1 = c[1] + e.radius * std::sin(e.start);
  const double x2 = c[0] + e.radius * std::cos(e.start + sweep), y2 = c[1] + e.radius * std::sin(e.start + sweep);
  return "<path d=\"M " + Num(x1) + " " + Num(y1) + " A " + Num(e.radius) + " " + Num(e.radius) + " 0 " +
         (sweep > M_PI ? "1" : "0") + " 1 " + Num(x2) + " " + Num(y2) + "\" fill=\"none\" stroke=\"" + color + "\"/>\n";
}

// A thin polyline as a line through its vertices; a wide one as its filled outline, one
// quadrilateral a segment with round joins.
std::string Polyline(const Entity& e, const std::string& color) {
  const auto quads = drawingfile::PolylineSegments(e);
  if (quads.empty())
    return std::string(e.closed ? "<polygon" : "<polyline") + " points=\"" + Points(e.points) +
           "\" fill=\"none\" stroke=\"" + color + "\" stroke-linejoin=\"round\"/>\n";
  std::string d;
  for (const auto& q : quads) {
    d += d.empty() ? "M " : " M ";
    for (int i = 0; i < 4; ++i) d += (i ? " L " : "") + Num(q[i][0]) + " " + Num(q[i][1]);
    d += " Z";
  }
  // A round join where one segment meets the next, so that a corner has no notch: a disc as
  // wide as the polyline there.
  const size_t joins = e.closed ? quads.size() : quads.size() - 1;
  for (size_t k = 0; k < joins; ++k) {
    const auto& q = quads[k];
    const double x = (q[1][0] + q[2][0]) / 2, y = (q[1][1] + q[2][1]) / 2;
    const double r = std::hypot(q[1][0] - q[2][0], q[1][1] - q[2][1]) / 2;
    if (!(r > 0)) continue;
    d += " M " + Num(x + r) + " " + Num(y) + " A " + Num(r) + " " + Num(r) + " 0 1 0 " + Num(x - r) + " " + Num(y) +
         " A " + Num(r) + " " + Num(r) + " 0 1 0 " + Num(x + r) + " " + Num(y) + " Z";
  }
  return "<path d=\"" + d + "\" fill=\"" + color + "\" stroke=\"" + color + "\" stroke-linejoin=\"round\"/>\n";
}

std::string Shape(const Entity& e, const BlockMap& blocks);

// An insert as a group of what its block draws, placed where it draws it.
std::string Insert(const Entity& e, const BlockMap& blocks) {
  std::string s = "<g data-block=\"" + XmlText(e.block) + "\">\n";
  for (const Entity& flat : drawingfile::FlattenInsert(e, blocks)) s += Shape(flat, blocks);
  return s + "</g>\n";
}

std::string Shape(const Entity& e, const BlockMap& blocks) {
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
    case EntityKind::kCircle:
      return Circle(p[0], e.radius, color);
    case EntityKind::kArc:
      return Arc(e, color);
    case EntityKind::kPolyline:
      return Polyline(e, color);
    case EntityKind::kInsert:
      return Insert(e, blocks);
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

// The note across the top of the picture of a run that ended on an error, in pixels: the band's
// height, the least width of the picture, and the two lines' font sizes and baselines.
enum : int { kNoteBand = 56, kNoteMinWidth = 640, kNoteTitleSize = 16, kNoteTitleBase = 22,
             kNoteErrorSize = 12, kNoteErrorBase = 44, kNotePad = 8 };

// The note: a red-framed band with "Incomplete" and the error, squeezed to the band's width
// when it is longer. px is the picture's pixels per drawing unit.
std::string IncompleteNote(const std::string& error, double left, double top, double width, double px) {
  const double u = 1 / px;
  std::string s = "<g id=\"incomplete\">\n<rect x=\"" + Num(left) + "\" y=\"" + Num(top) + "\" width=\"" + Num(width) +
                  "\" height=\"" + Num(kNoteBand * u) + "\" fill=\"#fff0f0\" stroke=\"#cc0000\" stroke-width=\"" +
                  Num(2 * u) + "\"/>\n";
  s += "<text x=\"" + Num(left + kNotePad * u) + "\" y=\"" + Num(top + kNoteTitleBase * u) +
       "\" font-family=\"sans-serif\" font-weight=\"bold\" font-size=\"" + Num(kNoteTitleSize * u) +
       "\" fill=\"#cc0000\">Incomplete: the run ended on an error</text>\n";
  const size_t characters = TextCharacterCount(error);
  const double room = width - 2 * kNotePad * u;
  const bool squeeze = 0.6 * kNoteErrorSize * u * (double)characters > room;
  s += "<text x=\"" + Num(left + kNotePad * u) + "\" y=\"" + Num(top + kNoteErrorBase * u) +
       "\" font-family=\"monospace\" font-size=\"" + Num(kNoteErrorSize * u) + "\" fill=\"#cc0000\"" +
       (squeeze ? " textLength=\"" + Num(room) + "\" lengthAdjust=\"spacingAndGlyphs\"" : std::string()) + ">" +
       XmlText(error) + "</text>\n</g>\n";
  return s;
}

}  // namespace

std::string DrawingSvgText(const Drawing& d, const RunEnd& end) {
  const auto entities = d.Entities();
  Box b = DrawingExtents(entities, d.Blocks()).value_or(Box{0, 0, 100, 100});
  double w = b.maxx - b.minx, h = b.maxy - b.miny;
  const double margin = std::max(std::max(w, h) * 0.05, 1e-6);
  if (w <= 0) w = 0;
  if (h <= 0) h = 0;
  w += 2 * margin;
  h += 2 * margin;
  // 800 pixels across the drawing's longer side.
  const double px = 800 / std::max(w, h);
  // The picture in drawing units, y downwards (the drawing's group turns it upwards).
  double left = b.minx - margin, top = -(b.maxy + margin), width = w, height = h;
  if (!end.complete) {
    if (width * px < kNoteMinWidth) {
      const double more = kNoteMinWidth / px - width;
      left -= more / 2;
      width += more;
    }
    top -= kNoteBand / px;
    height += kNoteBand / px;
  }
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(std::round(width * px)) + "\" height=\"" +
       Num(std::round(height * px)) + "\" viewBox=\"" + Num(left) + " " + Num(top) + " " + Num(width) + " " +
       Num(height) + "\">\n";
  s += "<rect x=\"" + Num(left) + "\" y=\"" + Num(top) + "\" width=\"" + Num(width) + "\" height=\"" +
       Num(height) + "\" fill=\"#ffffff\"/>\n";
  if (!end.complete) s += IncompleteNote(end.error, left, top, width, px);
  // Strokes are 1.5 pixels wide whatever the drawing's scale.
  s += "<g transform=\"scale(1,-1)\" stroke-width=\"" + Num(1.5 / px) + "\" stroke-linecap=\"round\">\n";
  for (const Entity* e : entities) s += Shape(*e, d.Blocks());
  s += "</g>\n</svg>\n";
  return s;
}

}  // namespace hostsim
