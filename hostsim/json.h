// Small helpers that write JSON values as text: enough for the journal and the drawing file.
#pragma once

#include <string>
#include <string_view>

namespace hostsim {

// A JSON string literal. Bytes that are not valid UTF-8 are written as \u00XX (read as
// Latin-1) so that every line stays valid JSON whatever a plug-in hands over.
std::string JsonString(std::string_view text);
// The shortest text that reads back as the same double; null for NaN and infinities.
std::string JsonNumber(double value);
// [x, y, z], or null for a null pointer.
std::string JsonPoint(const double* p);

}  // namespace hostsim
