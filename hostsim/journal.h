// The journal: one JSON object a line for every host call and every message of the host,
// written to a file that is committed when the run ends. It is also the one way a run ends
// early: EndRun journals the error, shows it, finishes the run's outputs and exits.
//
// A line is written straight from the call's values into a buffer (JsonWriter), and nothing is
// built when nothing journals. The buffer goes to the file when it is full, when the run ends
// (also when a plug-in calls exit) and when a plug-in crashes the host, so that the hidden
// temporary file then holds every line written before the crash.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "entity.h"
#include "exitstatus.h"
#include "fileio.h"
#include "json.h"
#include "jsonwriter.h"

namespace hostsim {

using drawingfile::JsonWriter;

// The fields that a journal line adds after its first ones, in order, as built values.
using Fields = std::vector<std::pair<std::string, Json>>;

// One value of a journal line. It refers to the caller's data (a text, a point, an entity),
// which must live until the call returns, and is written only when a line is.
class JValue {
 public:
  JValue(std::nullptr_t) {}
  template <class T, std::enable_if_t<std::is_same_v<T, bool>, int> = 0>
  JValue(T v) : kind_(kBool), integer_(v) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  JValue(T v) : kind_(std::is_signed_v<T> ? kInt : kUnsigned), integer_((long long)v) {}
  JValue(double) = delete;  // say Number (as JsonNumber makes it) or Double
  JValue(const char* text) : kind_(text ? kText : kNull), text_(text) {}  // as JsonText
  JValue(const Json& value) : kind_(kBuilt), built_(&value) {}

  static JValue Number(double v) { return JValue(kNumber, v); }
  static JValue Double(double v) { return JValue(kDouble, v); }
  static JValue Text(std::string_view text) {
    JValue j(nullptr);
    j.kind_ = kSizedText;
    j.text_ = text.data();
    j.integer_ = (long long)text.size();
    return j;
  }
  static JValue Point(const double* p) {
    JValue j(nullptr);
    if (p) j.kind_ = kPoint, j.point_ = p;
    return j;
  }
  static JValue Function(const void* f) {
    JValue j(nullptr);
    j.kind_ = kFunction, j.function_ = f;
    return j;
  }
  static JValue Entity(const drawingfile::Entity& e) {
    JValue j(nullptr);
    j.kind_ = kEntity, j.entity_ = &e;
    return j;
  }
  // A value that write(JsonWriter&) writes; write must live until the call returns.
  template <class F>
  static JValue Written(const F& write) {
    JValue j(nullptr);
    j.kind_ = kWritten;
    j.written_ = &write;
    j.thunk_ = [](JsonWriter& w, const void* f) { (*static_cast<const F*>(f))(w); };
    return j;
  }

  void WriteTo(JsonWriter& w) const;
  // True for the text "error".
  bool IsErrorText() const;

 private:
  enum Kind { kNull, kBool, kInt, kUnsigned, kNumber, kDouble, kText, kSizedText, kPoint, kFunction, kEntity,
              kBuilt, kWritten };
  JValue(Kind kind, double v) : kind_(kind), real_(v) {}

  Kind kind_ = kNull;
  long long integer_ = 0;
  union {
    double real_;
    const char* text_;
    const double* point_;
    const void* function_;
    const drawingfile::Entity* entity_;
    const Json* built_;
    const void* written_ = nullptr;
  };
  void (*thunk_)(JsonWriter&, const void*) = nullptr;
};

struct JField {
  const char* key;
  JValue value;
};

class Journal {
 public:
  Journal();
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Starts the journal file (nothing is journaled without one). False with a message when it
  // cannot be written.
  bool Open(const std::string& path, std::string* message);

  // A host call: {"fn":fn,"args":[...], fields...}.
  void Call(const char* fn, std::initializer_list<JValue> args, std::initializer_list<JField> fields = {});
  void Call(const char* fn, const std::vector<Json>& args, const Fields& fields = {});
  // A message of the host itself, journal only: {"host":text, fields...}.
  void Note(const std::string& text, std::initializer_list<JField> fields = {});
  void Note(const std::string& text, const Fields& fields);
  // A warning: journaled as a host message and shown on standard error.
  void Warn(const std::string& text);

  // What a run must do before it ends early (write its files), given the status and the
  // error it ends on; set once by the run.
  using Finisher = std::function<void(ExitStatus status, const std::string& error)>;
  void SetFinisher(Finisher finish) { finish_ = std::move(finish); }
  // Ends the run: the error journaled, one line on standard error, the finisher called, and
  // the process ended with status.
  [[noreturn]] void EndRun(ExitStatus status, const std::string& text);

  // Puts the journal file in place. False with a message when any of it could not be written.
  bool Commit(std::string* message);

  // Hands every line to observer as well, whether or not a journal file is kept: its compact
  // JSON text without the line feed, and whether it is an error of the run.
  using Observer = std::function<void(std::string_view line, bool error)>;
  void SetObserver(Observer observer) { observer_ = std::move(observer); }

  // Writes what the buffer holds to the file.
  void Flush();

 private:
  bool Journaling() const { return (!path_.empty() && problem_.empty()) || observer_; }
  // Starts line_ with its first key and value.
  JsonWriter& Begin(const char* key, std::string_view text);
  // Ends line_ and hands it on.
  void Emit(bool error);
  void WriteCall(const char* fn, const JValue* args, size_t arg_count, const JField* fields, size_t field_count);
  void WriteNote(const std::string& text, const JField* fields, size_t field_count);

  OutputFile file_;
  std::string path_;     // empty: no journal, or committed already
  std::string problem_;  // the first write that failed; nothing is written after it
  Finisher finish_;
  Observer observer_;
  JsonWriter line_;      // the line being written; its room is kept from line to line
  std::vector<char> buffer_;  // lines not yet in the file; never grows, so a crash handler may write it
  size_t buffered_ = 0;
};

// How the journal names a function of the plug-in: its exported name, "(unnamed function)"
// when it has none, null for a null pointer.
Json FunctionName(const void* address);

}  // namespace hostsim
