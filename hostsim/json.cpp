#include "json.h"

#include <charconv>
#include <cmath>

namespace hostsim {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when there is none.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const unsigned char c = (unsigned char)s[i];
  size_t n;
  unsigned min;
  unsigned code;
  if (c >= 0xC2 && c <= 0xDF) { n = 2; min = 0x80; code = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; min = 0x800; code = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; min = 0x10000; code = c & 0x07; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char d = (unsigned char)s[i + k];
    if ((d & 0xC0) != 0x80) return 0;
    code = (code << 6) | (d & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

Json JsonText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = (unsigned char)text[i];
    if (c < 0x80) {
      out += (char)c;
    } else if (size_t n = Utf8SequenceLength(text, i)) {
      out.append(text.data() + i, n);
      i += n - 1;
    } else {
      // The Latin-1 character c, in UTF-8.
      out += (char)(0xC0 | (c >> 6));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return Json(std::move(out));
}

Json JsonText(const char* text) { return text == nullptr ? Json(nullptr) : JsonText(std::string_view(text)); }

Json JsonNumber(double value) {
  if (!std::isfinite(value)) return nullptr;
  // Below 2^53 every whole double is exactly an integer.
  if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0) return (std::int64_t)value;
  return value;
}

Json JsonPoint(const double* p) {
  if (p == nullptr) return nullptr;
  return Json::array({JsonNumber(p[0]), JsonNumber(p[1]), JsonNumber(p[2])});
}

std::string JsonLine(const Json& value) {
  // Every text went through JsonText; the handler only keeps a stray byte from throwing.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string FormatNumber(double value) {
  if (!std::isfinite(value)) return "null";
  if (value == 0) value = 0;  // no "-0"
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

}  // namespace hostsim
