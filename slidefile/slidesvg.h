// Pictures of slides as SVG documents: the drawing of picture.h written as SVG elements.
#pragma once

#include <string>
#include <vector>

#include "picture.h"

// The picture as an SVG document of the fit's size.
std::string PictureSvg(const Picture& picture, const PictureFit& fit);

// One slide, or a contact sheet, at the picture's own size.
std::string RenderSlideSvg(const Slide& slide);
std::string RenderSheetSvg(const std::string& title, const std::vector<SheetCell>& cells,
                           int columns);

// True when the bytes are well-formed UTF-8.
bool IsUtf8(const std::string& text);

// Text made safe for XML character data and attribute values: & < > " escaped, names that are
// not UTF-8 shown byte by byte as Latin-1 characters, control characters as '?'.
std::string XmlText(const std::string& text);
