// Pictures of slides as SVG documents: the drawing of picture.h written as SVG elements.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "picture.h"

// Receives the SVG text in pieces of about 64 KiB, in order; false stops the writing.
using SvgSink = std::function<bool(const char* data, size_t size)>;

// Writes the picture as an SVG document of the fit's size, handing it on in pieces as it goes,
// so that no document is held whole. False when the sink refused a piece.
bool WritePictureSvg(const Picture& picture, const PictureFit& fit, const SvgSink& sink);
// The same document as one string (for small pictures).
std::string PictureSvg(const Picture& picture, const PictureFit& fit);

// One slide, or a contact sheet, at the picture's own size.
std::string RenderSlideSvg(const Slide& slide);
std::string RenderSheetSvg(const std::string& title, const std::vector<SheetCell>& cells,
                           int columns);

// Text made safe for XML character data and attribute values: & < > " escaped, names that are
// not UTF-8 shown byte by byte as Latin-1 characters, control characters as '?'.
std::string XmlText(const std::string& text);
