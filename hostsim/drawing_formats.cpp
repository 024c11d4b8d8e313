/*
 * Holds the output formats as one table that lives until the process ends, so the row pointers
 * from FindDrawingFormat stay valid; that lookup is case-sensitive, and the export list is built
 * from the same rows.
 */
#include "drawing_formats.h"

namespace hostsim {

const std::vector<DrawingFormat>& DrawingFormats() {
  static const std::vector<DrawingFormat> kFormats = {
      {"json", "json", "drawing", "drawing file", false, DrawingJsonText},
      {"svg", "svg", "svg", "SVG file", true, DrawingSvgText},
      {"dxf", "dxf", "dxf", "DXF file", true, DrawingDxfText},
      {"sld", "sld", "sld", "slide file", true, DrawingSlideBytes},
      // The block drawing that blklibadd puts into a block library: the JSON drawing.
      {"dxs", "dxs", "dxs", "block drawing", false, DrawingJsonText},
  };
  return kFormats;
}

const DrawingFormat* FindDrawingFormat(const std::string& name) {
  for (const DrawingFormat& f : DrawingFormats())
    if (name == f.name) return &f;
  return nullptr;
}

std::string ExportedFormatNames() {
  std::vector<std::string> names;
  for (const DrawingFormat& f : DrawingFormats())
    if (f.exported) names.push_back(f.name);
  std::string s;
  // Of three names, i = 1 gets a comma and i = 2 the "or"; testing i == 0 first keeps a single
  // name bare.
  for (size_t i = 0; i < names.size(); ++i) s += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return s;
}

}  // namespace hostsim
