#include "jsonwriter.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "utf8.h"

namespace drawingfile {

namespace {

// The texts of the doubles written last, by their bits: a journal line hands back the values
// that earlier lines computed (a point returned, then passed on), so most doubles come again
// within a few lines, and the library's conversion is the dearest step of a line. Plain data,
// zero at the start (size 0: empty), so that a thread's table needs no set-up.
struct RecentDouble {
  uint64_t bits;
  uint8_t size;
  char text[31];
};
constexpr int kRecentBits = 10;
thread_local RecentDouble t_recent[1 << kRecentBits];

}  // namespace

JsonWriter::~JsonWriter() { free(data_); }

char* JsonWriter::Grow(size_t n) {
  size_t cap = cap_ < 4096 ? 4096 : cap_;
  while (cap - size_ < n) cap *= 2;
  char* data = static_cast<char*>(realloc(data_, cap));
  if (data == nullptr) throw std::bad_alloc();
  data_ = data;
  cap_ = cap;
  return data_ + size_;
}

void JsonWriter::Scalar(std::string_view text) {
  char* p = Room(text.size() + 1);
  if (comma_) *p++ = ',';
  memcpy(p, text.data(), text.size());
  size_ = (size_t)(p + text.size() - data_);
  comma_ = true;
}

void JsonWriter::Key(std::string_view key) {
  char* p = Room(key.size() + 4);
  if (comma_) *p++ = ',';
  *p++ = '"';
  memcpy(p, key.data(), key.size());
  p += key.size();
  *p++ = '"';
  *p++ = ':';
  size_ = (size_t)(p - data_);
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
  uint64_t bits;
  memcpy(&bits, &v, sizeof bits);
  RecentDouble& r = t_recent[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kRecentBits)];
  if (r.size == 0 || r.bits != bits) {
    // The library's own shortest form, so that the digits, the exponent and ".0" are its own
    // (std::to_chars finds shorter digits for some values, which would change the bytes).
    char buf[64];
    const char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
    r.bits = bits;
    r.size = (uint8_t)(end - buf);
    memcpy(r.text, buf, r.size);
  }
  Scalar(std::string_view(r.text, r.size));
}

void JsonWriter::Number(double v) {
  if (!std::isfinite(v)) return Null();
  // Below 2^53 every whole double is exactly an integer (and -0 is 0).
  if (std::fabs(v) < 9007199254740992.0) {
    const long long whole = (long long)v;
    if ((double)whole == v) return Int(whole);
  }
  Double(v);
}

void JsonWriter::Text(const char* text) {
  if (text == nullptr) return Null();
  Text(std::string_view(text));
}

void JsonWriter::Text(std::string_view text) {
  Escaped(text);
  comma_ = true;
}

// The text as a JSON string: valid UTF-8 sequences kept, every other byte taken as the Latin-1
// character of the same number, and the escapes the library writes (the short ones, \u00XX for
// the other control characters).
void JsonWriter::Escaped(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  // At most 6 bytes for each byte of the text (\u00XX), and the separator and the quotes.
  char* p = Room(6 * s.size() + 3);
  if (comma_) *p++ = ',';
  *p++ = '"';
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = (unsigned char)s[i];
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      *p++ = (char)c;
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const size_t n = Utf8SequenceAt(s, i);
      if (n > 0) {
        memcpy(p, s.data() + i, n);
        p += n;
        i += n;
        continue;
      }
      // A byte of no UTF-8 sequence: its Latin-1 character, two bytes in UTF-8.
      *p++ = (char)(0xC0 | (c >> 6));
      *p++ = (char)(0x80 | (c & 0x3F));
      ++i;
      continue;
    }
    *p++ = '\\';
    switch (c) {
      case '"': *p++ = '"'; break;
      case '\\': *p++ = '\\'; break;
      case '\b': *p++ = 'b'; break;
      case '\f': *p++ = 'f'; break;
      case '\n': *p++ = 'n'; break;
      case '\r': *p++ = 'r'; break;
      case '\t': *p++ = 't'; break;
      default:
        *p++ = 'u', *p++ = '0', *p++ = '0';
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 15];
    }
    ++i;
  }
  *p++ = '"';
  size_ = (size_t)(p - data_);
}

void JsonWriter::Point(const double* p) {
  if (p == nullptr) return Null();
  BeginArray();
  for (int i = 0; i < 3; ++i) Number(p[i]);
  EndArray();
}

void JsonWriter::Value(const Json& value) { Scalar(JsonLine(value)); }

}  // namespace drawingfile
