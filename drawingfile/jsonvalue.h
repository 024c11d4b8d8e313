// JSON values as the journal and the drawing files hold them, built with nlohmann::ordered_json
// so that keys keep the order they were added in.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace drawingfile {

using Json = nlohmann::ordered_json;

// A text as a JSON string. Bytes that are not valid UTF-8 are taken as the Latin-1 character
// of the same number, so that every text makes valid JSON whatever a plug-in hands over.
Json JsonText(std::string_view text);
// The same for a C text; null for a null pointer.
Json JsonText(const char* text);
// A number: whole values as integers, NaN and infinities as null, -0 as 0.
Json JsonNumber(double value);
// [x, y, z], or null for a null pointer.
Json JsonPoint(const double* p);
// One value as compact JSON text, without a line feed.
std::string JsonLine(const Json& value);

// The shortest text that reads back as the same double ("null" for NaN and infinities, "0"
// for -0): the numbers on standard output and in the SVG and DXF files.
std::string FormatNumber(double value);

}  // namespace drawingfile
