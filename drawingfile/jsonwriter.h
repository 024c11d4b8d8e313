// Compact JSON written straight into a string, byte for byte what Json::dump() writes for the
// values that JsonText, JsonNumber and JsonPoint make, without building them: the journal
// writes a line a host call this way.
#pragma once

#include <string>
#include <string_view>

#include "jsonvalue.h"

namespace drawingfile {

class JsonWriter {
 public:
  explicit JsonWriter(std::string* out) : out_(*out) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // The key of the next value of an object.
  void Key(std::string_view key);

  void Null() { Scalar("null"); }
  void Bool(bool v) { Scalar(v ? "true" : "false"); }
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
  void Separate() {
    if (comma_) out_ += ',';
  }
  void Open(char c) {
    Separate();
    out_ += c;
    comma_ = false;
  }
  void Close(char c) {
    out_ += c;
    comma_ = true;
  }
  void Scalar(std::string_view text) {
    Separate();
    out_ += text;
    comma_ = true;
  }
  void Escaped(std::string_view text);

  std::string& out_;
  bool comma_ = false;  // the next value or key follows another one at its level
};

}  // namespace drawingfile
