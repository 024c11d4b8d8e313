// hostsim's JSON values are those of the drawing files (drawingfile/jsonvalue.h).
#pragma once

#include "jsonvalue.h"

namespace hostsim {

using drawingfile::FormatNumber;
using drawingfile::Json;
using drawingfile::JsonLine;
using drawingfile::JsonNumber;
using drawingfile::JsonPoint;
using drawingfile::JsonText;

}  // namespace hostsim
