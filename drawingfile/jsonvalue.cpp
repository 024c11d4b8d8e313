#include "jsonvalue.h"

#include <charconv>
#include <cmath>

#include "utf8.h"

namespace drawingfile {

Json JsonText(std::string_view text) { return Json(TextAsUtf8(text)); }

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

}  // namespace drawingfile
