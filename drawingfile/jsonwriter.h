// Compact JSON written straight into a buffer, byte for byte what Json::dump() writes for the
// values that JsonText, JsonNumber and JsonPoint make, without building them: the journal
// writes a line a host call this way.
#pragma once

#include <cstddef>
#include <string_view>

#include "jsonvalue.h"

namespace drawingfile {

class JsonWriter {
 public:
  JsonWriter() = default;
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // What was written so far.
  std::string_view text() const { return std::string_view(data_, size_); }
  // Starts again from nothing; the buffer's room is kept.
  void Clear() {
    size_ = 0;
    comma_ = false;
  }
  // One byte as it is, outside the JSON (a line feed).
  void Raw(char c) { *Room(1) = c, ++size_; }

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // The key of the next value of an object: plain ASCII without quotes, backslashes or
  // control characters, written as it is.
  void Key(std::string_view key);

  void Null() { Scalar("null"); }
  void Bool(bool v) { Scalar(v ? std::string_view("true") : std::string_view("false")); }
  void Int(long long v);
  void Unsigned(unsigned long long v);
  // A double as Json(v) holds it: "20.0" for a whole value, null for NaN and infinities.
  void Double(double v);
  // A number as JsonNumber(v) makes it.
  void Number(double v);
  // A text as JsonText makes it (null for a null pointer).
  void Text(std::string_view text);
  void Text(const char* text);
  // As JsonPoint: [x, y, z], or null for a null pointer.
  void Point(const double* p);
  // Any value, as its dump.
  void Value(const Json& value);

 private:
  // Room for n more bytes at the end.
  char* Room(size_t n) { return cap_ - size_ >= n ? data_ + size_ : Grow(n); }
  char* Grow(size_t n);
  void Open(char c) {
    char* p = Room(2);
    if (comma_) *p++ = ',';
    *p++ = c;
    size_ = (size_t)(p - data_);
    comma_ = false;
  }
  void Close(char c) {
    *Room(1) = c;
    ++size_;
    comma_ = true;
  }
  void Scalar(std::string_view text);
  // Writes the separator when one is due, and the text as a JSON string.
  void Escaped(std::string_view text);

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
  bool comma_ = false;  // the next value or key follows another one at its level
};

}  // namespace drawingfile
