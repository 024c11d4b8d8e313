#include "slidesvg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "textescape.h"

namespace {

// Width / height of the picture: the stored aspect ratio where it is usable, else the screen's.
double PictureAspect(const SlideHeader& h) {
  if (std::isfinite(h.aspect) && h.aspect > 0.01 && h.aspect < 100.0) return h.aspect;
  return (double)std::max(h.high_x, 1) / std::max(h.high_y, 1);
}

// Fits the picture into the box, keeping its aspect ratio, centred.
SlidePlacement Fit(const SlideHeader& h, double left, double top, double width, double height) {
  const double aspect = PictureAspect(h);
  double w = width, hgt = width / aspect;
  if (hgt > height) {
    hgt = height;
    w = height * aspect;
  }
  SlidePlacement p;
  p.high_y = h.high_y;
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

std::string ShapeSvg(const SlideShape& s, const SlidePlacement& p, double stroke) {
  auto X = [&](const SlidePoint& pt) { return Num(p.left + pt.x * p.kx); };
  auto Y = [&](const SlidePoint& pt) { return Num(p.top + (p.high_y - pt.y) * p.ky); };
  const std::string rgb = SlideColourRgb(s.colour);
  std::string out;
  if (s.fill) {
    out = "<polygon points=\"";
    for (int i = 0; i < s.count; ++i) {
      if (i) out += ' ';
      out += X(s.points[i]) + "," + Y(s.points[i]);
    }
    // The outline in the fill's colour closes the seams between adjacent fills.
    out += "\" fill=\"" + rgb + "\" stroke=\"" + rgb + "\" stroke-width=\"" + Num(stroke) +
           "\" stroke-linejoin=\"round\"/>\n";
  } else {
    out = "<line x1=\"" + X(s.points[0]) + "\" y1=\"" + Y(s.points[0]) + "\" x2=\"" +
          X(s.points[1]) + "\" y2=\"" + Y(s.points[1]) + "\" stroke=\"" + rgb +
          "\" stroke-width=\"" + Num(stroke) + "\" stroke-linecap=\"round\"/>\n";
  }
  return out;
}

std::string DocumentHead(double width, double height, const char* background) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(width) + "\" height=\"" +
         Num(height) + "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) + "\">\n"
         "<rect x=\"0\" y=\"0\" width=\"" + Num(width) + "\" height=\"" + Num(height) +
         "\" fill=\"" + background + "\"/>\n";
}

// The sheet's measures.
const double kCellWidth = 200, kPictureHeight = 150, kLabelHeight = 22, kGap = 12,
             kMargin = 16, kTitleHeight = 30;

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

void SvgWriter::Put(const std::string& text) {
  pending_ += text;
  if (pending_.size() >= 64 * 1024) Flush();
}

bool SvgWriter::Flush() {
  if (ok_ && !pending_.empty() && !sink_(pending_.data(), pending_.size())) ok_ = false;
  pending_.clear();
  return ok_;
}

SlideSvg::SlideSvg(SvgWriter* out, const SlideHeader& h) : out_(out) {
  const double width = std::max(h.high_x, 1);
  const double height = width / PictureAspect(h);
  place_ = Fit(h, 0, 0, width, height);
  out_->Put(DocumentHead(width, height, "#000000"));
}

bool SlideSvg::Shape(const SlideShape& shape) {
  out_->Put(ShapeSvg(shape, place_, 1));
  return out_->ok();
}

bool SlideSvg::End() {
  out_->Put("</svg>\n");
  return out_->Flush();
}

SheetSvg::SheetSvg(SvgWriter* out, const std::string& title, size_t cells, int columns)
    : out_(out), columns_(std::max(1, std::min(columns, (int)std::max<size_t>(cells, 1)))) {
  const int rows = (int)((cells + columns_ - 1) / columns_);
  const double width = 2 * kMargin + columns_ * kCellWidth + (columns_ - 1) * kGap;
  const double height = 2 * kMargin + kTitleHeight +
                        std::max(rows, 1) * (kPictureHeight + kLabelHeight) +
                        std::max(rows - 1, 0) * kGap;
  out_->Put(DocumentHead(width, height, "#2b2b2b"));
  out_->Put("<text x=\"" + Num(kMargin) + "\" y=\"" + Num(kMargin + 18) +
            "\" font-family=\"sans-serif\" font-size=\"16\" fill=\"#e0e0e0\">" +
            XmlText(title) + "</text>\n");
}

void SheetSvg::BeginCell(const std::string& name, const SlideHeader* header) {
  const size_t i = cell_++;
  left_ = kMargin + (i % columns_) * (kCellWidth + kGap);
  top_ = kMargin + kTitleHeight + (i / columns_) * (kPictureHeight + kLabelHeight + kGap);
  const std::string id = "cell" + std::to_string(i + 1);
  out_->Put("<g id=\"" + id + "\">\n");
  out_->Put("<clipPath id=\"" + id + "-clip\"><rect x=\"" + Num(left_) + "\" y=\"" + Num(top_) +
            "\" width=\"" + Num(kCellWidth) + "\" height=\"" + Num(kPictureHeight) +
            "\"/></clipPath>\n");
  out_->Put("<rect x=\"" + Num(left_) + "\" y=\"" + Num(top_) + "\" width=\"" + Num(kCellWidth) +
            "\" height=\"" + Num(kPictureHeight) + "\" fill=\"#000000\" stroke=\"#808080\"/>\n");
  if (header != nullptr) {
    const double pad = 6;
    place_ = Fit(*header, left_ + pad, top_ + pad, kCellWidth - 2 * pad, kPictureHeight - 2 * pad);
    out_->Put("<g clip-path=\"url(#" + id + "-clip)\">\n");
    label_ = name;
    drawn_ = true;
  } else {
    // A slide that cannot be read is crossed out.
    out_->Put("<path d=\"M" + Num(left_) + " " + Num(top_) + " L" + Num(left_ + kCellWidth) + " " +
              Num(top_ + kPictureHeight) + " M" + Num(left_ + kCellWidth) + " " + Num(top_) +
              " L" + Num(left_) + " " + Num(top_ + kPictureHeight) +
              "\" stroke=\"#ff0000\" stroke-width=\"2\"/>\n");
    label_ = name + " (damaged)";
    drawn_ = false;
  }
}

bool SheetSvg::Shape(const SlideShape& shape) {
  out_->Put(ShapeSvg(shape, place_, 1));
  return out_->ok();
}

void SheetSvg::EndCell() {
  if (drawn_) out_->Put("</g>\n");
  out_->Put("<text x=\"" + Num(left_ + kCellWidth / 2) + "\" y=\"" +
            Num(top_ + kPictureHeight + 16) +
            "\" text-anchor=\"middle\" font-family=\"monospace\" font-size=\"13\" fill=\"#e0e0e0\">" +
            XmlText(label_) + "</text>\n");
  out_->Put("</g>\n");
}

bool SheetSvg::End() {
  out_->Put("</svg>\n");
  return out_->Flush();
}

std::string RenderSlideSvg(const Slide& slide) {
  std::string svg;
  SvgWriter out([&](const char* data, size_t size) {
    svg.append(data, size);
    return true;
  });
  SlideSvg picture(&out, slide.header);
  for (const SlideShape& shape : slide.shapes) picture.Shape(shape);
  picture.End();
  return svg;
}
