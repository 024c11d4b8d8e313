// Texts in DXF files: written in Windows-1252 with \U+XXXX for the characters outside it (the
// code page of release 12 files, which have no UTF-8), and read back from any release.
#pragma once

#include <string>
#include <string_view>

namespace drawingfile {

// A text value for a DXF file: one line in Windows-1252. Bytes that are not UTF-8 are read as
// Latin-1; controls become blanks; a character beyond U+FFFF, which the escape cannot name,
// becomes '?'; and a backslash that would start an escape is itself escaped.
std::string DxfText(const std::string& text);

// A text value read from a DXF file, as UTF-8: in Windows-1252 when utf8 is false (files
// before release 2007), else UTF-8 (a stray byte read as Latin-1); \U+XXXX escapes decoded,
// and the special characters %%d, %%p, %%c and %%% (degree, plus-minus, diameter, percent)
// as what they stand for. Other %% codes (underline and overline switches) are dropped.
std::string DecodeDxfText(std::string_view value, bool utf8);

}  // namespace drawingfile
