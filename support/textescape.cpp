#include "textescape.h"

#include "utf8.h"

namespace {

void AppendEscapedByte(unsigned char c, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  *out += "\\x";
  *out += kHex[c >> 4];
  *out += kHex[c & 0x0F];
}

}  // namespace

std::string EscapeControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = (unsigned char)text[i];
    if (c == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      AppendEscapedByte(c, &out);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += (char)c;
      ++i;
      continue;
    }
    char32_t code;
    const size_t n = Utf8SequenceAt(text, i, &code);
    const bool control = n > 0 ? code <= 0x9F : c <= 0x9F;
    const size_t length = n > 0 ? n : 1;
    for (size_t k = 0; k < length; ++k) {
      if (control) AppendEscapedByte((unsigned char)text[i + k], &out);
      else out += text[i + k];
    }
    i += length;
  }
  return out;
}
