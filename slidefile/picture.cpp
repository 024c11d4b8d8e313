/*
 * Turns slides into a Picture, a size and a background with a flat list of items, either for one
 * slide or for a sheet of many. Fit places a slide in a box, AddShapes adds one item that points
 * at the slide's shapes, and ShapeItem makes a line or polygon of a single shape. Nesting is by
 * order alone: a group or clip item holds what follows up to its kEnd. The shapes are not copied,
 * so a slide must outlive the picture that shows it.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Width / height of the picture: the stored aspect ratio where it is usable, else the screen's.
double PictureAspect(const SlideHeader& h) {
  if (PlausibleAspect(h.aspect)) return h.aspect;
  // A high value of 0 counts as 1, here and in Fit, so neither a division by zero nor a ratio of
  // zero can come out.
  return (double)std::max(h.high_x, 1) / std::max(h.high_y, 1);
}

// Fits the picture into the box, keeping its aspect ratio, centred.
ShapePlacement Fit(const SlideHeader& h, double left, double top, double width, double height) {
  const double aspect = PictureAspect(h);
  // The full width is tried first. In a box of 188 by 138, a ratio of 2 gives a height of 94,
  // which fits, with 22 above and below; a ratio of 1 would need 188, so the height becomes 138
  // and the width 138, with 25 at each side.
  double w = width, hgt = width / aspect;
  if (hgt > height) {
    hgt = height;
    w = height * aspect;
  }
  ShapePlacement p;
  p.high_y = h.high_y;
  // The two scales are separate because a screen step need not be as wide as it is high; one
  // common scale would lose the stored aspect ratio.
  p.kx = w / std::max(h.high_x, 1);
  p.ky = hgt / std::max(h.high_y, 1);
  p.left = left + (width - w) / 2;
  p.top = top + (height - hgt) / 2;
  return p;
}

// The slide's shapes, as one item that refers to them.
void AddShapes(std::vector<PictureItem>* items, const Slide& slide, const ShapePlacement& p) {
  PictureItem item;
  item.kind = PictureItem::kShapes;
  item.shapes = &slide.shapes;
  item.place = p;
  items->push_back(std::move(item));
}

PictureItem Rect(double x, double y, double width, double height, PictureColour fill,
                 PictureColour stroke) {
  PictureItem item;
  item.kind = PictureItem::kRect;
  item.rect = {x, y, width, height};
  item.fill = fill;
  item.stroke = stroke;
  return item;
}

PictureItem Text(double x, double y, const std::string& text, const char* font, double size,
                 bool centred) {
  PictureItem item;
  item.kind = PictureItem::kText;
  item.points = {{x, y}};
  item.text = text;
  item.font = font;
  item.font_size = size;
  item.centred = centred;
  item.fill = 0xE0E0E0;
  return item;
}

// Takes a hue from 0 up to but not including 360, and saturation and value from 0 to 1. c is the
// strongest component and x the middle one before m lifts all three. Hue 30 at full saturation and
// value has h = 0.5, so c = 1, x = 0.5 and m = 0, which gives 0xFF8000.
PictureColour Hsv(double hue, double saturation, double value) {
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
  return (PictureColour)std::lround((r + m) * 255) << 16 |
         (PictureColour)std::lround((g + m) * 255) << 8 | (PictureColour)std::lround((b + m) * 255);
}

}  // namespace

// The caller's item can be used again for shape after shape: its points are cleared first, and
// fields not set here keep their values.
void ShapeItem(const SlideShape& s, const ShapePlacement& place, PictureItem* item) {
  item->stroke = SlideColour(s.colour);
  item->stroke_width = 1;
  item->round = true;
  item->points.clear();
  for (int i = 0; i < s.count; ++i) item->points.push_back(place.At(s.points[i]));
  // A fill's outline in its own colour closes the seams between adjacent fills.
  item->kind = s.fill ? PictureItem::kPolygon : PictureItem::kLine;
  item->fill = s.fill ? item->stroke : kNoColour;
}

PictureColour SlideColour(int colour) {
  static const PictureColour kFirst[10] = {0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                           0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
  // Out of range numbers become white, which also keeps the table lookups below within bounds.
  if (colour < 0 || colour > 255) return 0xFFFFFF;
  if (colour < 10) return kFirst[colour];
  if (colour >= 250) {
    static const PictureColour kGreys[6] = {0x333333, 0x505050, 0x696969,
                                            0x828282, 0xBEBEBE, 0xFFFFFF};
    return kGreys[colour - 250];
  }
  // 24 hues in steps of 15 degrees, each in five shades, full and half saturated.
  static const double kValue[5] = {1.0, 0.8, 0.6, 0.5, 0.3};
  // Colour 13 has hue 0 and shade 3: odd, so half saturated, with the value kValue[1] = 0.8, which
  // gives 0xCC6666. The largest number to get here, 249, has hue 23, or 345 degrees, within what
  // Hsv takes.
  const int hue = (colour - 10) / 10;
  const int shade = colour % 10;
  return Hsv(hue * 15.0, shade % 2 ? 0.5 : 1.0, kValue[shade / 2]);
}

std::string SlideColourRgb(int colour) {
  // Exactly enough for '#', six digits and the final NUL, as SlideColour gives no more than 24
  // bits.
  char text[8];
  snprintf(text, sizeof text, "#%06x", (unsigned)SlideColour(colour));
  return text;
}

Picture DrawSlide(const Slide& slide) {
  const SlideHeader& h = slide.header;
  Picture picture;
  picture.width = std::max(h.high_x, 1);
  // The height follows from the ratio, so Fit fills the picture without margins: a high x of 639
  // with a ratio of 1.5 gives 639 by 426.
  picture.height = picture.width / PictureAspect(h);
  picture.background = 0x000000;
  AddShapes(&picture.items, slide, Fit(h, 0, 0, picture.width, picture.height));
  return picture;
}

Picture DrawSheet(const std::string& title, const std::vector<SheetCell>& cells, int columns) {
  const double kCellWidth = 200, kPictureHeight = 150, kLabelHeight = 22, kGap = 12,
               kMargin = 16, kTitleHeight = 30;
  // Kept between 1 and the number of cells, or at 1 for an empty sheet, so the divisions by
  // columns below are never by zero and a short sheet has no empty columns.
  columns = std::max(1, std::min(columns, (int)std::max<size_t>(cells.size(), 1)));
  // Rounded up: 7 cells in 3 columns take (7 + 2) / 3 = 3 rows. No cells give 0 rows, and the
  // height below then still leaves room for one.
  const int rows = (int)((cells.size() + columns - 1) / columns);
  Picture picture;
  picture.width = 2 * kMargin + columns * kCellWidth + (columns - 1) * kGap;
  picture.height = 2 * kMargin + kTitleHeight + std::max(rows, 1) * (kPictureHeight + kLabelHeight) +
                   std::max(rows - 1, 0) * kGap;
  picture.background = 0x2B2B2B;
  std::vector<PictureItem>& items = picture.items;
  // The title, then each cell's group, frame, clip, shapes, ends and label.
  items.reserve(1 + 7 * cells.size());
  items.push_back(Text(kMargin, kMargin + 18, title, "sans-serif", 16, false));
  for (size_t i = 0; i < cells.size(); ++i) {
    // With 3 columns, the cell at index 4 is in column 1 and row 1, so its left is 16 + 212 = 228
    // and its top 16 + 30 + 184 = 230.
    const double left = kMargin + (i % columns) * (kCellWidth + kGap);
    const double top = kMargin + kTitleHeight + (i / columns) * (kPictureHeight + kLabelHeight + kGap);
    PictureItem group;
    group.kind = PictureItem::kGroup;
    group.text = "cell" + std::to_string(i + 1);
    // The group's box takes in the label, its clip only the picture area above it.
    group.rect = {left, top, kCellWidth, kPictureHeight + kLabelHeight};
    group.has_clip = true;
    group.clip = {left, top, kCellWidth, kPictureHeight};
    items.push_back(group);
    items.push_back(Rect(left, top, kCellWidth, kPictureHeight, 0x000000, 0x808080));
    const SheetCell& cell = cells[i];
    // A cell is drawn from its slide or, without one, by its draw function; when both are set the
    // slide is used.
    const bool drawn = cell.slide != nullptr || cell.draw != nullptr;
    if (drawn) {
      const double pad = 6;
      items.emplace_back();
      items.back().kind = PictureItem::kClip;
      if (cell.slide != nullptr) {
        const ShapePlacement p = Fit(cell.slide->header, left + pad, top + pad,
                                     kCellWidth - 2 * pad, kPictureHeight - 2 * pad);
        AddShapes(&items, *cell.slide, p);
      } else {
        // Whatever draw appends lands between the clip and its kEnd, so a group or clip that it
        // opens has to be closed by it too.
        cell.draw({left + pad, top + pad, kCellWidth - 2 * pad, kPictureHeight - 2 * pad}, &items);
      }
      // Ends the clip, so that the label below is not cut off. The group stays open until the kEnd
      // after the label; a crossed-out cell opens no clip and has only that one.
      items.emplace_back();
      items.back().kind = PictureItem::kEnd;
    } else {
      // A member that cannot be read is crossed out.
      PictureItem cross;
      cross.kind = PictureItem::kSegments;
      // The points are taken in pairs, one pair for each diagonal.
      cross.points = {{left, top}, {left + kCellWidth, top + kPictureHeight},
                      {left + kCellWidth, top}, {left, top + kPictureHeight}};
      cross.stroke = 0xFF0000;
      cross.stroke_width = 2;
      items.push_back(cross);
    }
    const std::string label = drawn ? cell.name : cell.name + " (damaged)";
    items.push_back(Text(left + kCellWidth / 2, top + kPictureHeight + 16, label, "monospace", 13,
                         true));
    items.emplace_back();
    items.back().kind = PictureItem::kEnd;
  }
  return picture;
}

// A limit of 0 or less counts as not given. A picture of 400 by 300 in 200 by 200 gets the scale
// 0.5 and a top of 25; with only the width 200 given, the result is 200 by 150 without margins.
// With neither limit the picture keeps its own size and fit its default scale.
PictureFit FitPicture(const Picture& picture, double width, double height) {
  PictureFit fit;
  // The tiny lower bound keeps a picture without width or height from causing a division by zero.
  const double pw = std::max(picture.width, 1e-9), ph = std::max(picture.height, 1e-9);
  if (width > 0 && height > 0) {
    fit.scale = std::min(width / pw, height / ph);
    fit.width = width;
    fit.height = height;
    fit.left = (width - pw * fit.scale) / 2;
    fit.top = (height - ph * fit.scale) / 2;
  } else if (width > 0) {
    fit.scale = width / pw;
    fit.width = width;
    fit.height = ph * fit.scale;
  } else if (height > 0) {
    fit.scale = height / ph;
    fit.width = pw * fit.scale;
    fit.height = height;
  } else {
    fit.width = picture.width;
    fit.height = picture.height;
  }
  return fit;
}
