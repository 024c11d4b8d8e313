/*
 * Turns a picture's item list into SVG text, in list order. WritePictureSvg gathers the elements
 * in one buffer and passes it to the sink each time it reaches 64 KiB; the functions that return a
 * string run the same path with a sink that appends. Open groups are kept as a stack of pointers
 * into the picture's items, so the picture must not change while it is written, and its group,
 * clip and end items must balance.
 */
#include "slidesvg.h"

#include <cstdio>
#include <vector>

#include "textescape.h"

namespace {

// Numbers with at most two decimals and no trailing zeros.
std::string Num(double v) {
  char text[64];
  snprintf(text, sizeof text, "%.2f", v);
  std::string s = text;
  // Only text with a decimal point is stripped, so the loop stops at the point and whole numbers
  // keep their zeros: 10 goes "10.00", "10.", "10", and 2.5 goes "2.50", "2.5".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A tiny negative such as -0.001 rounds to "-0.00", which the stripping leaves as "-0".
  if (s == "-0") s = "0";
  return s;
}

std::string Attr(const char* name, double value) {
  return std::string(" ") + name + "=\"" + Num(value) + "\"";
}
std::string Attr(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + value + "\"";
}
std::string Colour(const char* name, PictureColour colour) {
  // Room for '#', six hex digits and the terminator, so a colour has to fit in 24 bits.
  char text[8];
  snprintf(text, sizeof text, "#%06x", (unsigned)colour);
  return Attr(name, std::string(text));
}

// The paint of a shape: fill, stroke and stroke width (a rectangle's only when it is not 1).
std::string Paint(const PictureItem& item) {
  std::string out;
  if (item.fill != kNoColour) out += Colour("fill", item.fill);
  if (item.stroke != kNoColour) {
    out += Colour("stroke", item.stroke);
    if (item.kind != PictureItem::kRect || item.stroke_width != 1)
      out += Attr("stroke-width", item.stroke_width);
  }
  return out;
}

std::string RectAttrs(const PictureRect& r) {
  return Attr("x", r.x) + Attr("y", r.y) + Attr("width", r.width) + Attr("height", r.height);
}

}  // namespace

std::string XmlText(const std::string& text) {
  // Decided once for the whole text: a single invalid sequence turns every byte from 0x80 up into
  // a reference. A lone E9 comes out as &#xE9;, while the valid pair C3 A9 passes through
  // unchanged.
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

namespace {

// The SVG element of one item, appended to *out; groups holds the groups open now.
void AppendItem(const PictureItem& item, std::vector<const PictureItem*>* groups, std::string* out) {
  switch (item.kind) {
    case PictureItem::kRect:
      *out += "<rect" + RectAttrs(item.rect) + Paint(item) + "/>\n";
      break;
    case PictureItem::kLine:
      *out += "<line" + Attr("x1", item.points[0].x) + Attr("y1", item.points[0].y) +
              Attr("x2", item.points[1].x) + Attr("y2", item.points[1].y) + Paint(item) +
              (item.round ? " stroke-linecap=\"round\"" : "") + "/>\n";
      break;
    case PictureItem::kPolygon: {
      *out += "<polygon points=\"";
      for (size_t i = 0; i < item.points.size(); ++i)
        *out += (i ? " " : "") + Num(item.points[i].x) + "," + Num(item.points[i].y);
      *out += "\"" + Paint(item) + (item.round ? " stroke-linejoin=\"round\"" : "") + "/>\n";
      break;
    }
    case PictureItem::kSegments: {
      *out += "<path d=\"";
      // Points are taken in pairs, each its own M..L stroke, so five points give two segments and
      // the last is dropped. Testing i + 1 rather than size() - 1 keeps an empty list from
      // wrapping round.
      for (size_t i = 0; i + 1 < item.points.size(); i += 2)
        *out += std::string(i ? " " : "") + "M" + Num(item.points[i].x) + " " +
                Num(item.points[i].y) + " L" + Num(item.points[i + 1].x) + " " +
                Num(item.points[i + 1].y);
      *out += "\"" + Paint(item) + "/>\n";
      break;
    }
    case PictureItem::kText:
      *out += "<text" + Attr("x", item.points[0].x) + Attr("y", item.points[0].y) +
              (item.centred ? " text-anchor=\"middle\"" : "") +
              Attr("font-family", std::string(item.font)) + Attr("font-size", item.font_size) +
              Colour("fill", item.fill) + ">" + XmlText(item.text) + "</text>\n";
      break;
    case PictureItem::kGroup:
      // Kept so that a later kClip can find the name of the group it belongs to.
      groups->push_back(&item);
      *out += "<g" + Attr("id", item.text) + ">\n";
      if (item.has_clip)
        *out += "<clipPath" + Attr("id", item.text + "-clip") + "><rect" + RectAttrs(item.clip) +
                "/></clipPath>\n";
      break;
    case PictureItem::kClip:
      // Clipped items are a group of their own inside the group, which the next kEnd closes.
      *out += "<g clip-path=\"url(#" + groups->back()->text + "-clip)\">\n";
      // The same group is pushed again so that the stack has one entry for each open g element. A
      // clipped group therefore takes two kEnd items, the first for the clip and the second for
      // the group itself.
      groups->push_back(groups->back());
      break;
    case PictureItem::kEnd:
      // Popping an empty vector is undefined, so a kEnd must have a kGroup or kClip before it that
      // is still open.
      groups->pop_back();
      *out += "</g>\n";
      break;
    case PictureItem::kShapes:
      break;  // drawn by the caller, shape by shape
  }
}

}  // namespace

bool WritePictureSvg(const Picture& picture, const PictureFit& fit, const SvgSink& sink) {
  enum { kPiece = 64 * 1024 };
  std::string out;
  bool ok = true;
  // Sends the buffer when it is large enough, or whatever is left when always is set. Once the
  // sink has refused, ok stays false and the sink is not called again.
  auto flush = [&](bool always) {
    if (ok && (always || out.size() >= kPiece) && !out.empty()) {
      ok = sink(out.data(), out.size());
      out.clear();
    }
    return ok;
  };
  // The output's size in the viewBox's units: the picture's, plus any margin of the fit.
  const PictureRect view = {-fit.left / fit.scale, -fit.top / fit.scale, fit.width / fit.scale,
                            fit.height / fit.scale};
  out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Width and height are in output units, the viewBox in picture units: with scale 2, width 800
  // and left 20, the viewBox starts at x -10 and is 400 wide.
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\"" + Attr("width", fit.width) +
         Attr("height", fit.height) + " viewBox=\"" + Num(view.x) + " " + Num(view.y) + " " +
         Num(view.width) + " " + Num(view.height) + "\">\n";
  // The background covers the whole view, margins included, and comes first because SVG paints
  // later elements on top.
  out += "<rect" + RectAttrs(view) + Colour("fill", picture.background) + "/>\n";
  std::vector<const PictureItem*> groups;
  PictureItem shape;
  for (const PictureItem& item : picture.items) {
    // Shapes are expanded one at a time here, so that the buffer can be flushed between them and a
    // large slide is not held whole.
    if (item.kind == PictureItem::kShapes) {
      item.shapes->ForEach([&](const SlideShape& s) {
        ShapeItem(s, item.place, &shape);
        AppendItem(shape, &groups, &out);
        flush(false);
      });
    } else {
      AppendItem(item, &groups, &out);
    }
    // A refusal met inside ForEach is remembered in ok and ends the writing here.
    if (!flush(false)) return false;
  }
  out += "</svg>\n";
  return flush(true);
}

std::string PictureSvg(const Picture& picture, const PictureFit& fit) {
  std::string svg;
  // This sink never refuses, so the result needs no check.
  WritePictureSvg(picture, fit, [&](const char* data, size_t size) {
    svg.append(data, size);
    return true;
  });
  return svg;
}

std::string RenderSlideSvg(const Slide& slide) {
  const Picture picture = DrawSlide(slide);
  return PictureSvg(picture, FitPicture(picture, 0, 0));
}

std::string RenderSheetSvg(const std::string& title, const std::vector<SheetCell>& cells,
                           int columns) {
  const Picture picture = DrawSheet(title, cells, columns);
  return PictureSvg(picture, FitPicture(picture, 0, 0));
}
