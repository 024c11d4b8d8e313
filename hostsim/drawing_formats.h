// The files a drawing is written as: one row a format, for the batch run's options, the serve
// page's Export and the child that writes them.
#pragma once

#include <string>
#include <vector>

#include "drawing.h"

namespace hostsim {

struct DrawingFormat {
  const char* name;       // "json", "svg", "dxf", "sld", "dxs": the page's name of the format
  const char* extension;  // of the files the page writes, without the dot
  const char* option;     // the batch run's option that names the file, without "--"
  const char* what;       // the file in messages: "the SVG file ... cannot be written"
  bool exported;          // offered by the page's Export (the JSON drawing is saved with a session)
  std::string (*write)(const Drawing& d, const RunEnd& end);
};

// In the order a batch run writes them.
const std::vector<DrawingFormat>& DrawingFormats();
// The format of that name, or null.
const DrawingFormat* FindDrawingFormat(const std::string& name);
// The names of the exported formats as a sentence says them: "svg, dxf or sld".
std::string ExportedFormatNames();

}  // namespace hostsim
