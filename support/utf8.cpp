/*
 * Walks text of mixed encoding without rejecting any of it: TextCharacterAt asks Utf8SequenceAt
 * for a strict sequence and falls back to one byte, so counting and conversion split a text alike
 * and advance at least one byte a step.
 */
#include "utf8.h"

size_t Utf8SequenceAt(std::string_view s, size_t i, char32_t* code) {
  const unsigned char c = (unsigned char)s[i];
  size_t n;
  char32_t min, value;
  // C0 and C1 could begin only overlong forms, and F5 to F7 only values past U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) { n = 2; min = 0x80; value = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; min = 0x800; value = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; min = 0x10000; value = c & 0x07; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char d = (unsigned char)s[i + k];
    if ((d & 0xC0) != 0x80) return 0;
    value = (value << 6) | (d & 0x3F);
  }
  // The lead byte does not rule these out: E0 80 80 decodes to 0, below 0x800, and ED A0 80 to the
  // surrogate D800.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  if (code != nullptr) *code = value;
  return n;
}

char32_t TextCharacterAt(std::string_view s, size_t i, size_t* length) {
  char32_t c;
  if (const size_t n = Utf8SequenceAt(s, i, &c)) {
    *length = n;
    return c;
  }
  *length = 1;
  return (unsigned char)s[i];
}

size_t TextCharacterCount(std::string_view s) {
  size_t count = 0;
  for (size_t i = 0, n; i < s.size(); i += n, ++count) TextCharacterAt(s, i, &n);
  return count;
}

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    *out += (char)c;
  } else if (c < 0x800) {
    *out += (char)(0xC0 | (c >> 6));
    *out += (char)(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += (char)(0xE0 | (c >> 12));
    *out += (char)(0x80 | ((c >> 6) & 0x3F));
    *out += (char)(0x80 | (c & 0x3F));
  } else {
    *out += (char)(0xF0 | (c >> 18));
    *out += (char)(0x80 | ((c >> 12) & 0x3F));
    *out += (char)(0x80 | ((c >> 6) & 0x3F));
    *out += (char)(0x80 | (c & 0x3F));
  }
}

std::string TextAsUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n;
    const char32_t c = TextCharacterAt(s, i, &n);
    // A byte from 0x80 up with n of 1 grows to two: E9 becomes C3 A9.
    if (c < 0x80 || n > 1) out.append(s.data() + i, n);
    else AppendUtf8(c, &out);
    i += n;
  }
  return out;
}
