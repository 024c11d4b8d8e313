// The real plug-ins the serve tests load, and the answers of one command they run.
#pragma once

#include <string>
#include <vector>

#include "korvane_paths.h"

namespace servetest {

inline const std::string kUmlkit = korvane_paths::kUmlkitPlugin;
inline const std::string kSamplecmds = korvane_paths::kSamplecmdsPlugin;
inline const std::string kLibmenus = korvane_paths::kLibmenusPlugin;

// The answers of samplecmds' PIECHART that draw three slices: radius, segments, centre, shares.
inline const std::vector<std::string> kPieAnswers = {"double 12",  "int 3",      "point 150,30",
                                                     "double 50", "double 30", "double 20"};

}  // namespace servetest
