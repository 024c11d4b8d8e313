// Starting from a drawing file: hostsim's JSON drawing or a DXF file, either of them
// compressed with gzip (a block drawing .dxs.gz as a block library stores it).
#pragma once

#include <string>
#include <vector>

#include "drawing.h"

namespace hostsim {

// Reads the file into the drawing, its block definitions and then its entities in file order
// (numbered from 1 in a new drawing). False with the problem in *error, which names the file
// and the line or entity at fault, when it cannot be read; the drawing is then untouched.
// *warnings receives what was left out, each naming the file.
bool OpenDrawing(const std::string& path, Drawing& drawing, std::vector<std::string>* warnings, std::string* error);

}  // namespace hostsim
