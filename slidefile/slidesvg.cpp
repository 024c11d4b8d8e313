#include "slidesvg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A slide's picture fitted into a box: slide point (x, y) goes to (left + x * kx,
// top + (high_y - y) * ky).
struct Placement {
  double left = 0, top = 0, kx = 1, ky = 1;
};

// Width / height of the picture: the stored aspect ratio where it is usable, else the screen's.
double PictureAspect(const SlideHeader& h) {
  if (std::isfinite(h.aspect) && h.aspect > 0.01 && h.aspect < 100.0) return h.aspect;
  return (double)std::max(h.high_x, 1) / std::max(h.high_y, 1);
}

// Fits the picture into the box, keeping its aspect ratio, centred.
Placement Fit(const SlideHeader& h, double left, double top, double width, double height) {
  const double aspect = PictureAspect(h);
  double w = width, hgt = width / aspect;
  if (hgt > height) {
    hgt = height;
    w = height * aspect;
  }
  Placement p;
  p.kx = w / std::max(h.high_x, 1);
  p.ky = hgt / std::max(h.high_y, 1);
  p.left = left + (width - w) / 2;
  p.top = top + (height - hgt) / 2;
  return p;
}

// Numbers with at most two decimals and no trailing zeros.
std::string Num(double v) {
  char text[64];
  snprintf(text, sizeof text, "%.2f", v);
  std::string s = text;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

void AppendShapes(std::string* out, const Slide& slide, const Placement& p, double stroke) {
  const int high_y = slide.header.high_y;
  auto X = [&](const SlidePoint& pt) { return Num(p.left + pt.x * p.kx); };
  auto Y = [&](const SlidePoint& pt) { return Num(p.top + (high_y - pt.y) * p.ky); };
  for (const SlideShape& s : slide.shapes) {
    const std::string rgb = SlideColourRgb(s.colour);
    if (s.fill) {
      *out += "<polygon points=\"";
      for (size_t i = 0; i < s.points.size(); ++i) {
        if (i) *out += ' ';
        *out += X(s.points[i]) + "," + Y(s.points[i]);
      }
      // The outline in the fill's colour closes the seams between adjacent fills.
      *out += "\" fill=\"" + rgb + "\" stroke=\"" + rgb + "\" stroke-width=\"" + Num(stroke) +
              "\" stroke-linejoin=\"round\"/>\n";
    } else {
      *out += "<line x1=\"" + X(s.points[0]) + "\" y1=\"" + Y(s.points[0]) + "\" x2=\"" +
              X(s.points[1]) + "\" y2=\"" + Y(s.points[1]) + "\" stroke=\"" + rgb +
              "\" stroke-width=\"" + Num(stroke) + "\" stroke-linecap=\"round\"/>\n";
    }
  }
}

std::string Hsv(double hue, double saturation, double value) {
  const double c = value * saturation;
  const double h = hue / 60.0;
  const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  if (h < 1) r = c, g = x;
  else if (h < 2) r = x, g = c;
  else if (h < 3) g = c, b = x;
  else if (h < 4) g = x, b = c;
  else if (h < 5) r = x, b = c;
  else r = c, b = x;
  const double m = value - c;
  char text[8];
  snprintf(text, sizeof text, "#%02x%02x%02x", (int)std::lround((r + m) * 255),
           (int)std::lround((g + m) * 255), (int)std::lround((b + m) * 255));
  return text;
}

}  // namespace

bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    size_t extra;
    if (c < 0x80) extra = 0;
    else if (c >= 0xC2 && c <= 0xDF) extra = 1;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3;
    else return false;
    if (s.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k)
      if (((unsigned char)s[i + k] >> 6) != 0x2) return false;
    i += extra + 1;
  }
  return true;
}


std::string SlideColourRgb(int colour) {
  static const char* const kFirst[10] = {"#ffffff", "#ff0000", "#ffff00", "#00ff00",
                                         "#00ffff", "#0000ff", "#ff00ff", "#ffffff",
                                         "#808080", "#c0c0c0"};
  if (colour < 0 || colour > 255) return "#ffffff";
  if (colour < 10) return kFirst[colour];
  if (colour >= 250) {
    static const char* const kGreys[6] = {"#333333", "#505050", "#696969",
                                          "#828282", "#bebebe", "#ffffff"};
    return kGreys[colour - 250];
  }
  // 24 hues in steps of 15 degrees, each in five shades, full and half saturated.
  static const double kValue[5] = {1.0, 0.8, 0.6, 0.5, 0.3};
  const int hue = (colour - 10) / 10;
  const int shade = colour % 10;
  return Hsv(hue * 15.0, shade % 2 ? 0.5 : 1.0, kValue[shade / 2]);
}

std::string XmlText(const std::string& text) {
  const bool utf8 = IsUtf8(text);
  std::string out;
  for (unsigned char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else if (c < 0x20 || c == 0x7F) out += '?';
    else if (c >= 0x80 && !utf8) {
      char ref[12];
      snprintf(ref, sizeof ref, "&#x%X;", c);
      out += ref;
    } else out += (char)c;
  }
  return out;
}

std::string RenderSlideSvg(const Slide& slide) {
  const SlideHeader& h = slide.header;
  const double width = std::max(h.high_x, 1);
  const double height = width / PictureAspect(h);
  const Placement p = Fit(h, 0, 0, width, height);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(width) + "\" height=\"" +
         Num(height) + "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) + "\">\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + Num(width) + "\" height=\"" + Num(height) +
         "\" fill=\"#000000\"/>\n";
  AppendShapes(&out, slide, p, 1);
  out += "</svg>\n";
  return out;
}

std::string RenderSheetSvg(const std::string& title, const std::vector<SheetCell>& cells,
                           int columns) {
  const double kCellWidth = 200, kPictureHeight = 150, kLabelHeight = 22, kGap = 12,
               kMargin = 16, kTitleHeight = 30;
  columns = std::max(1, std::min(columns, (int)std::max<size_t>(cells.size(), 1)));
  const int rows = (int)((cells.size() + columns - 1) / columns);
  const double width = 2 * kMargin + columns * kCellWidth + (columns - 1) * kGap;
  const double height = 2 * kMargin + kTitleHeight +
                        std::max(rows, 1) * (kPictureHeight + kLabelHeight) +
                        std::max(rows - 1, 0) * kGap;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(width) + "\" height=\"" +
         Num(height) + "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) + "\">\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + Num(width) + "\" height=\"" + Num(height) +
         "\" fill=\"#2b2b2b\"/>\n";
  out += "<text x=\"" + Num(kMargin) + "\" y=\"" + Num(kMargin + 18) +
         "\" font-family=\"sans-serif\" font-size=\"16\" fill=\"#e0e0e0\">" + XmlText(title) +
         "</text>\n";
  for (size_t i = 0; i < cells.size(); ++i) {
    const double left = kMargin + (i % columns) * (kCellWidth + kGap);
    const double top = kMargin + kTitleHeight + (i / columns) * (kPictureHeight + kLabelHeight + kGap);
    const std::string id = "cell" + std::to_string(i + 1);
    out += "<g id=\"" + id + "\">\n";
    out += "<clipPath id=\"" + id + "-clip\"><rect x=\"" + Num(left) + "\" y=\"" + Num(top) +
           "\" width=\"" + Num(kCellWidth) + "\" height=\"" + Num(kPictureHeight) +
           "\"/></clipPath>\n";
    out += "<rect x=\"" + Num(left) + "\" y=\"" + Num(top) + "\" width=\"" + Num(kCellWidth) +
           "\" height=\"" + Num(kPictureHeight) + "\" fill=\"#000000\" stroke=\"#808080\"/>\n";
    const SheetCell& cell = cells[i];
    if (cell.slide != nullptr) {
      const double pad = 6;
      const Placement p = Fit(cell.slide->header, left + pad, top + pad, kCellWidth - 2 * pad,
                              kPictureHeight - 2 * pad);
      out += "<g clip-path=\"url(#" + id + "-clip)\">\n";
      AppendShapes(&out, *cell.slide, p, 1);
      out += "</g>\n";
    } else {
      // A slide that cannot be read is crossed out.
      out += "<path d=\"M" + Num(left) + " " + Num(top) + " L" + Num(left + kCellWidth) + " " +
             Num(top + kPictureHeight) + " M" + Num(left + kCellWidth) + " " + Num(top) + " L" +
             Num(left) + " " + Num(top + kPictureHeight) + "\" stroke=\"#ff0000\" stroke-width=\"2\"/>\n";
    }
    const std::string label = cell.slide != nullptr ? cell.name : cell.name + " (damaged)";
    out += "<text x=\"" + Num(left + kCellWidth / 2) + "\" y=\"" +
           Num(top + kPictureHeight + 16) +
           "\" text-anchor=\"middle\" font-family=\"monospace\" font-size=\"13\" fill=\"#e0e0e0\">" +
           XmlText(label) + "</text>\n";
    out += "</g>\n";
  }
  out += "</svg>\n";
  return out;
}
