// Reading drawings: hostsim's own JSON drawing and DXF files (ASCII, any release), told apart
// by their content. Both give the same model: block definitions and the entities in file
// order, numbered from 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "entity.h"

namespace drawingfile {

struct DrawingData {
  BlockMap blocks;
  std::vector<Entity> entities;
  // What the file holds that the model cannot, each left out with a sentence that names it.
  std::vector<std::string> warnings;
};

// The drawing in bytes: a JSON drawing when its first character other than a blank is '{',
// else a DXF file. False with the problem in *error, naming the line or the group or entity
// where it is, when the drawing is damaged; *out is then left as it was.
bool ParseDrawing(std::string_view bytes, DrawingData* out, std::string* error);

// hostsim's JSON drawing ({"blocks":{...},"entities":[...]}).
bool ParseJsonDrawing(std::string_view text, DrawingData* out, std::string* error);

// An ASCII DXF file: LINE, CIRCLE, ARC, TEXT, SOLID, TRACE, POLYLINE, LWPOLYLINE, INSERT and
// DIMENSION (as an insert of its block), with BLOCKS. Other entities and what lies outside the
// x-y plane are left out with a warning that names them.
bool ParseDxf(std::string_view text, DrawingData* out, std::string* error);

}  // namespace drawingfile
