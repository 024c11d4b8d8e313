// Drawing slides as SVG pictures: one slide on a screen of its own size, or a contact sheet of
// many slides in a grid of cells with their names, the way the host shows an icon menu.
#pragma once

#include <string>
#include <vector>

#include "slide.h"

// "#rrggbb" of a colour number of the host's 256-colour palette (0 and 7 draw white on the
// black screen).
std::string SlideColourRgb(int colour);

// The whole slide as an SVG document: the screen high_x units wide, as high as the slide's
// aspect ratio makes it, black, with every shape in file order. Slide x runs right and slide
// y up; a point (x, y) is drawn at (x, (high_y - y) * ky) with ky from the aspect ratio (1 for a
// slide whose aspect ratio is high_x / high_y).
std::string RenderSlideSvg(const Slide& slide);

struct SheetCell {
  std::string name;
  const Slide* slide = nullptr;  // null: the slide could not be read, the cell says so
};

// A contact sheet: a title, then the cells in rows of `columns`.
std::string RenderSheetSvg(const std::string& title, const std::vector<SheetCell>& cells,
                           int columns);

// True when the bytes are well-formed UTF-8.
bool IsUtf8(const std::string& text);

// Text made safe for XML character data and attribute values: & < > " escaped, names that are
// not UTF-8 shown byte by byte as Latin-1 characters, control characters as '?'.
std::string XmlText(const std::string& text);
