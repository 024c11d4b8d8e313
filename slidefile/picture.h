// What a picture of slides shows, drawn once for every back end: a list of rectangles, lines,
// polygons and texts in picture units, with their colours, and the slides' shapes (held by the
// slides, in their compact form) with where they go. The SVG writer (slidesvg.h) and
// the PNG writer (slidepng.h) both draw this list and nothing else, so the two pictures have
// the same geometry and colours.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "slide.h"

struct PicturePoint {
  double x = 0, y = 0;
};

// A rectangle: its top left corner and its size.
struct PictureRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// A colour as 0xRRGGBB, or none.
using PictureColour = uint32_t;
inline constexpr PictureColour kNoColour = 0xFFFFFFFFu;

// Where a slide's shapes go in the picture: slide point (x, y) lands at
// (left + x * kx, top + (high_y - y) * ky).
struct ShapePlacement {
  double left = 0, top = 0, kx = 1, ky = 1;
  int high_y = 0;
  PicturePoint At(const SlidePoint& p) const { return {left + p.x * kx, top + (high_y - p.y) * ky}; }
};

struct PictureItem {
  enum Kind : uint8_t {
    kRect,      // rect, filled with fill (if any), outlined with stroke (if any)
    kLine,      // points[0] to points[1], stroked
    kPolygon,   // points, filled with fill and outlined with stroke
    kSegments,  // pairs of points, each pair a stroked segment with butt ends
    kText,      // text at points[0] (its baseline's start, or middle when centred)
    kGroup,     // the items up to the matching kEnd belong together, inside rect (their
                // bounds); text is the group's id; with has_clip, the items after kClip are
                // clipped to clip
    kClip,      // the group's items from here on are clipped to its clip rectangle
    kEnd,       // ends the innermost group (and its clip)
    kShapes,    // every shape of a slide, placed by place, as the kLine (round caps) and
                // kPolygon (filled and outlined in its colour, round joins) of stroke width 1
                // that ShapeItem makes of it; the shapes stay the slide's
  };
  Kind kind = kRect;
  bool round = false;     // round caps of a line, round joins of a polygon
  bool centred = false;   // kText
  bool has_clip = false;  // kGroup
  PictureColour fill = kNoColour, stroke = kNoColour;
  double stroke_width = 1;
  double font_size = 0;         // kText
  const char* font = nullptr;   // kText: "sans-serif" or "monospace"
  std::vector<PicturePoint> points;
  PictureRect rect;
  PictureRect clip;
  std::string text;  // kText: as the library holds it, any bytes; kGroup: its id
  const SlideShapes* shapes = nullptr;  // kShapes
  ShapePlacement place;                 // kShapes
};

// One shape of a kShapes item as the item it draws: a kLine or a kPolygon. *item is reused from
// shape to shape, so that drawing a slide allocates nothing a shape.
void ShapeItem(const SlideShape& shape, const ShapePlacement& place, PictureItem* item);

// A picture refers to the shapes of the slides it draws, which must outlive it.
struct Picture {
  double width = 0, height = 0;    // picture units
  PictureColour background = 0;    // the whole picture under the items
  std::vector<PictureItem> items;
};

// 0xRRGGBB of a colour number of the host's 256-colour palette (0 and 7 draw white on the
// black screen), and the same as "#rrggbb".
PictureColour SlideColour(int colour);
std::string SlideColourRgb(int colour);

// The whole slide: the screen high_x units wide, as high as the slide's aspect ratio makes it,
// black, with every shape in file order. Slide x runs right and slide y up; a point (x, y) is
// drawn at (x, (high_y - y) * ky) with ky from the aspect ratio (1 for a slide whose aspect
// ratio is high_x / high_y).
Picture DrawSlide(const Slide& slide);

struct SheetCell {
  std::string name;
  const Slide* slide = nullptr;  // null: the slide could not be read, the cell says so
  // A cell of something else than a slide (a block's drawing): adds its items, fitted into
  // the area, to the picture. Used when there is no slide.
  std::function<void(const PictureRect& area, std::vector<PictureItem>* items)> draw = nullptr;
};

// A contact sheet: a title, then the cells in rows of `columns`, each with the slide (or what
// draw draws) fitted into it and its name below, the way the host shows an icon menu.
Picture DrawSheet(const std::string& title, const std::vector<SheetCell>& cells, int columns);

// Where a picture goes in an output of a chosen size: a picture unit becomes `scale` output
// units, and the picture's origin lands at (left, top). A width or height of 0 is not chosen:
// with neither, the output has the picture's own size; with one, the other follows the
// picture's proportions; with both, the picture is fitted into them and centred.
struct PictureFit {
  double width = 0, height = 0;  // of the output
  double scale = 1, left = 0, top = 0;
};
PictureFit FitPicture(const Picture& picture, double width, double height);
