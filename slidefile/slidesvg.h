// Drawing slides as SVG pictures: one slide on a screen of its own size, or a contact sheet of
// many slides in a grid of cells with their names, the way the host shows an icon menu.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "slide.h"

// "#rrggbb" of a colour number of the host's 256-colour palette (0 and 7 draw white on the
// black screen).
std::string SlideColourRgb(int colour);

// SVG text handed on in pieces of about 64 KiB while a picture is drawn, so that a document is
// never held whole in memory.
class SvgWriter {
 public:
  // Takes the next piece; returning false stops the writing (the reason is the sink's own).
  using Sink = std::function<bool(const char* data, size_t size)>;
  explicit SvgWriter(Sink sink) : sink_(std::move(sink)) {}

  void Put(const std::string& text);
  // Hands on what is gathered. False once the sink has refused a piece.
  bool Flush();
  bool ok() const { return ok_; }

 private:
  Sink sink_;
  std::string pending_;
  bool ok_ = true;
};

// Where a slide's picture goes: slide point (x, y) lands at (left + x * kx,
// top + (high_y - y) * ky).
struct SlidePlacement {
  double left = 0, top = 0, kx = 1, ky = 1;
  int high_y = 0;
};

// One slide as an SVG document: the screen high_x units wide, as high as the slide's aspect
// ratio makes it, black, with every shape in file order. Slide x runs right and slide y up; a
// point (x, y) is drawn at (x, (high_y - y) * ky) with ky from the aspect ratio (1 for a slide
// whose aspect ratio is high_x / high_y). The constructor writes the head, Shape each shape
// as it comes, End the tail.
class SlideSvg {
 public:
  SlideSvg(SvgWriter* out, const SlideHeader& header);
  bool Shape(const SlideShape& shape);
  bool End();

 private:
  SvgWriter* out_;
  SlidePlacement place_;
};

// A contact sheet: a title, then cells in rows of `columns`, each a slide fitted into it with
// its name below, the way the host shows an icon menu. Cells come one by one: BeginCell, the
// slide's shapes, EndCell.
class SheetSvg {
 public:
  SheetSvg(SvgWriter* out, const std::string& title, size_t cells, int columns);
  // header null: the slide could not be read; the cell is crossed out and says so.
  void BeginCell(const std::string& name, const SlideHeader* header);
  bool Shape(const SlideShape& shape);
  void EndCell();
  bool End();

 private:
  SvgWriter* out_;
  int columns_;
  size_t cell_ = 0;  // cells begun
  std::string label_;
  double left_ = 0, top_ = 0;
  bool drawn_ = false;  // the cell's slide is drawn (inside a clipped group)
  SlidePlacement place_;
};

// The whole document of one slide read into memory.
std::string RenderSlideSvg(const Slide& slide);

// Text made safe for XML character data and attribute values: & < > " escaped, names that are
// not UTF-8 shown byte by byte as Latin-1 characters, control characters as '?'.
std::string XmlText(const std::string& text);
