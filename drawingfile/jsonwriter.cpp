#include "jsonwriter.h"

#include <charconv>
#include <cmath>

#include "utf8.h"

namespace drawingfile {

void JsonWriter::Key(std::string_view key) {
  Separate();
  Escaped(key);
  out_ += ':';
  comma_ = false;
}

void JsonWriter::Int(long long v) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  Scalar(std::string_view(buf, (size_t)(end - buf)));
}

void JsonWriter::Unsigned(unsigned long long v) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  Scalar(std::string_view(buf, (size_t)(end - buf)));
}

void JsonWriter::Double(double v) {
  if (!std::isfinite(v)) return Null();
  // The library's own shortest form, so that the digits, the exponent and ".0" are its own.
  char buf[64];
  const char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  Scalar(std::string_view(buf, (size_t)(end - buf)));
}

void JsonWriter::Number(double v) {
  if (!std::isfinite(v)) return Null();
  // Below 2^53 every whole double is exactly an integer.
  if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0) return Int((long long)v);
  Double(v);
}

void JsonWriter::Text(const char* text) {
  if (text == nullptr) return Null();
  Text(std::string_view(text));
}

void JsonWriter::Text(std::string_view text) {
  Separate();
  Escaped(text);
  comma_ = true;
}

// The text as a JSON string: valid UTF-8 sequences kept, every other byte taken as the Latin-1
// character of the same number, and the escapes the library writes (the short ones, \u00XX for
// the other control characters).
void JsonWriter::Escaped(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out_ += '"';
  size_t plain = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = (unsigned char)s[i];
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const size_t n = Utf8SequenceAt(s, i);
      if (n > 0) {
        i += n;
        continue;
      }
    }
    out_.append(s.data() + plain, i - plain);
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        if (c < 0x20) {
          const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
          out_.append(u, sizeof u);
        } else {
          AppendUtf8(c, &out_);  // a byte of no UTF-8 sequence: Latin-1
        }
    }
    plain = ++i;
  }
  out_.append(s.data() + plain, s.size() - plain);
  out_ += '"';
}

void JsonWriter::Point(const double* p) {
  if (p == nullptr) return Null();
  BeginArray();
  for (int i = 0; i < 3; ++i) Number(p[i]);
  EndArray();
}

void JsonWriter::Value(const Json& value) {
  Separate();
  out_ += JsonLine(value);
  comma_ = true;
}

}  // namespace drawingfile
