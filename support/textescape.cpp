#include "textescape.h"

#include <cstdio>

bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = (unsigned char)s[i];
    size_t extra;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c < 0x80) {
      extra = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) low = 0xA0;   // overlong
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) low = 0x90;   // overlong
      if (c == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    if (s.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char b = (unsigned char)s[i + k];
      if (k == 1 ? (b < low || b > high) : (b >> 6) != 0x2) return false;
    }
    i += extra + 1;
  }
  return true;
}

namespace {

// Calls control(first, n) for each control character of the text (n bytes: 1 for C0 and DEL,
// 2 for a C1 control of UTF-8 text) and plain(c) for every other byte.
template <class Control, class Plain>
void SplitControls(std::string_view text, Control control, Plain plain) {
  const bool utf8 = IsUtf8(text);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = (unsigned char)text[i];
    if (c < 0x20 || c == 0x7F) {
      control(i, 1);
    } else if (utf8 && c == 0xC2 && i + 1 < text.size() && (unsigned char)text[i + 1] <= 0x9F) {
      // U+0080-U+009F: C2 followed by 80-9F.
      control(i, 2);
      ++i;
    } else {
      plain((char)c);
    }
  }
}

}  // namespace

std::string EscapeControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  SplitControls(
      text,
      [&](size_t at, size_t n) {
        for (size_t k = 0; k < n; ++k) {
          char hex[8];
          snprintf(hex, sizeof hex, "\\x%02x", (unsigned char)text[at + k]);
          out += hex;
        }
      },
      [&](char c) { out += c; });
  return out;
}

std::string ReplaceControlBytes(std::string_view text, char with) {
  std::string out;
  out.reserve(text.size());
  SplitControls(text, [&](size_t, size_t) { out += with; }, [&](char c) { out += c; });
  return out;
}
