/*
 * Translates text values between a program's UTF-8 and a DXF file's bytes. DxfText takes one
 * character at a time and tries blank, escaped backslash, Windows-1252 byte and \U+ escape in that
 * order; DecodeDxfText undoes this and also resolves the %% codes. Both directions read the same
 * table, kUpper, so a change to it alters what is written and what is read back.
 */
#include "dxftext.h"

#include <cstdio>

#include "utf8.h"

namespace drawingfile {

namespace {

// The characters of Windows-1252's bytes 0x80 to 0x9F (0: the byte has none).
const char32_t kUpper[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                             0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                             0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// The Windows-1252 byte of c, or 0 when the code page has none.
unsigned char Cp1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return (unsigned char)c;
  for (int i = 0; i < 32; ++i)
    if (kUpper[i] == c) return (unsigned char)(0x80 + i);
  return 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string DxfText(const std::string& t) {
  std::string out;
  for (size_t i = 0; i < t.size();) {
    size_t n;
    const char32_t c = TextCharacterAt(t, i, &n);
    // From here t[i] is the character after c, which the backslash test below looks at.
    i += n;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      out += ' ';
    } else if (c == '\\' && i + 1 < t.size() && (t[i] == 'U' || t[i] == 'u') && t[i + 1] == '+') {
      // The text \U+0041 is written as \U+005CU+0041. Reading it back turns the first seven bytes
      // into a backslash and then finds a plain U+0041, so the text survives.
      out += "\\U+005C";
    } else if (const unsigned char byte = Cp1252Byte(c)) {
      out += (char)byte;
    } else if (c > 0xFFFF) {
      out += '?';
    } else {
      // Exactly enough for the backslash, U, +, four digits and the closing zero, since c is at
      // most 0xFFFF here.
      char escape[8];
      snprintf(escape, sizeof escape, "\\U+%04X", (unsigned)c);
      out += escape;
    }
  }
  return out;
}

std::string DecodeDxfText(std::string_view v, bool utf8) {
  std::string out;
  for (size_t i = 0; i < v.size();) {
    if (v[i] == '\\' && i + 6 < v.size() && (v[i + 1] == 'U' || v[i + 1] == 'u') && v[i + 2] == '+') {
      char32_t c = 0;
      bool hex = true;
      for (size_t k = 3; k < 7; ++k) {
        const int d = HexDigit(v[i + k]);
        // One bad digit spoils the escape: \U+00G1 falls through and is copied as plain
        // characters.
        hex = hex && d >= 0;
        c = c * 16 + (char32_t)(d < 0 ? 0 : d);
      }
      if (hex) {
        // A surrogate or control named by an escape is no character of a text.
        AppendUtf8(c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c, &out);
        i += 7;
        continue;
      }
    }
    if (v[i] == '%' && i + 2 < v.size() && v[i + 1] == '%') {
      const char code = v[i + 2];
      const char32_t special = code == 'd' || code == 'D'   ? 0x00B0
                               : code == 'p' || code == 'P' ? 0x00B1
                               : code == 'c' || code == 'C' ? 0x2300
                               : code == '%'                ? '%'
                                                            : 0;
      if (special != 0) AppendUtf8(special, &out);
      // %%u, %%o and the like switch underline and overline, which a text here does not have.
      if (special != 0 || code == 'u' || code == 'U' || code == 'o' || code == 'O' || code == 'k' || code == 'K') {
        i += 3;
        continue;
      }
    }
    const unsigned char b = (unsigned char)v[i];
    if (utf8) {
      size_t n;
      AppendUtf8(TextCharacterAt(v, i, &n), &out);
      i += n;
    } else {
      // A byte without a character, such as 0x81, gives 0 and so comes out as U+FFFD, as does a
      // zero byte.
      const char32_t c = b >= 0x80 && b <= 0x9F ? kUpper[b - 0x80] : b;
      AppendUtf8(c == 0 ? 0xFFFD : c, &out);
      ++i;
    }
  }
  return out;
}

}  // namespace drawingfile
