/*
 * Turns host calls and messages into JSON lines, each built in one reused writer and gathered in a
 * buffer, so that the file gets few large writes. A line is begun with its first key, filled from
 * JValues that point at the caller's data, then closed by Emit, which gives it to the observer and
 * to the file. The globals mirror the open journal's buffer for the signal handler and the exit
 * handler, so Emit, Flush and Commit must keep them in step with it. The first failed write stops
 * further file output and makes Commit fail.
 */
#include "journal.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "textescape.h"

namespace hostsim {

namespace {

// Lines are gathered up to kFlushAt bytes and then written in one go; the buffer has room for
// a line beyond that, and a longer line is written on its own.
constexpr size_t kFlushAt = 64 * 1024;
// Emit flushes once 65536 bytes are reached, so at most 65535 wait when a line arrives, and a line
// of up to 65537 bytes fits without an early flush.
constexpr size_t kBufferSize = 2 * kFlushAt;

// What a crash handler writes: the buffered lines of the journal file that is open, if any.
// Only the process that opened the journal writes them (a plug-in may fork).
struct Pending {
  const char* data = nullptr;
  volatile size_t size = 0;
  volatile int fd = -1;
  pid_t owner = 0;
};
Pending g_pending;
Journal* g_open_journal = nullptr;

const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
struct sigaction g_old_actions[NSIG];

// Async-signal-safe: write(2) alone.
void WritePending() {
  if (g_pending.fd < 0 || getpid() != g_pending.owner) return;
  const char* p = g_pending.data;
  size_t n = g_pending.size;
  // Cleared before writing, so that a second crash signal during the write does not send the same
  // lines again.
  g_pending.size = 0;
  while (n > 0) {
    const ssize_t k = write(g_pending.fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    p += k;
    n -= (size_t)k;
  }
}

// The lines before a crash reach the temporary file; then the signal does what it did before.
void OnCrash(int sig) {
  const int saved = errno;
  WritePending();
  // The signal stays blocked while its handler runs, so the raise below takes effect on return,
  // when the old action is back in place.
  sigaction(sig, &g_old_actions[sig], nullptr);
  errno = saved;
  raise(sig);
}

// A forked child that exits runs this too, with its own copy of the buffer; the process check
// keeps it from writing the parent's lines twice.
void FlushAtExit() {
  if (g_open_journal != nullptr && getpid() == g_pending.owner) g_open_journal->Flush();
}

// Installs once per process: a second pass would save OnCrash as its own old action, and the
// raised signal would then come back to it endlessly.
void InstallCrashHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kCrashSignals) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnCrash;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, &g_old_actions[sig]);
  }
  atexit(FlushAtExit);
}

// dladdr finds the nearest symbol at or below an address, so the start must match exactly;
// otherwise an unexported function would get its neighbour's name.
const char* ExportedName(const void* address) {
  Dl_info info;
  if (dladdr(address, &info) != 0 && info.dli_sname != nullptr && info.dli_saddr == address) return info.dli_sname;
  return nullptr;
}

}  // namespace

void JValue::WriteTo(JsonWriter& w) const {
  switch (kind_) {
    case kNull: return w.Null();
    case kBool: return w.Bool(integer_ != 0);
    case kInt: return w.Int(integer_);
    // The constructor stored the bits as signed, and the cast restores them: 18446744073709551615
    // is held as -1 and written as itself.
    case kUnsigned: return w.Unsigned((unsigned long long)integer_);
    case kNumber: return w.Number(real_);
    case kDouble: return w.Double(real_);
    case kText: return w.Text(text_);
    case kSizedText: return w.Text(std::string_view(text_, (size_t)integer_));
    case kPoint: return w.Point(point_);
    case kFunction: {
      if (function_ == nullptr) return w.Null();
      // The rubber-band callback is named at every drag; plug-ins stay loaded, so the name
      // of an address does not change.
      static const void* last = nullptr;
      static const char* last_name = nullptr;
      // last starts null and function_ is not null here, so the first call does the lookup and
      // last_name is set before it is used.
      if (function_ != last) {
        const char* name = ExportedName(function_);
        last_name = name ? name : "(unnamed function)";
        last = function_;
      }
      return w.Text(last_name);
    }
    case kEntity: return drawingfile::WriteEntityJson(w, *entity_);
    case kBuilt: return w.Value(*built_);
    case kWritten: return thunk_(w, written_);
  }
}

bool JValue::IsErrorText() const {
  if (kind_ == kText) return strcmp(text_, "error") == 0;
  if (kind_ == kSizedText) return std::string_view(text_, (size_t)integer_) == "error";
  if (kind_ == kBuilt) return *built_ == "error";
  return false;
}

Journal::Journal() = default;

// Disarms both handlers, which would otherwise reach into a destroyed journal and its freed
// buffer.
Journal::~Journal() {
  if (g_open_journal == this) {
    g_open_journal = nullptr;
    g_pending.fd = -1;
  }
}

bool Journal::Open(const std::string& path, std::string* message) {
  std::string problem;
  if (!file_.Open(path, &problem)) {
    *message = "the journal " + path + " " + problem;
    return false;
  }
  path_ = path;
  if (!file_.straight()) {
    buffer_.resize(kBufferSize);
    InstallCrashHandlers();
    g_open_journal = this;
    g_pending.data = buffer_.data();
    g_pending.size = 0;
    g_pending.owner = getpid();
    // Set last, because a descriptor of 0 or more is what arms WritePending; data, size and owner
    // must be valid by then.
    g_pending.fd = file_.descriptor();
  }
  return true;
}

// Leaves the object open for the caller to add keys and values; Emit must follow to close it.
JsonWriter& Journal::Begin(const char* key, std::string_view text) {
  line_.Clear();
  line_.BeginObject();
  line_.Key(key);
  line_.Text(text);
  return line_;
}

void Journal::Emit(bool error) {
  line_.EndObject();
  // Comes before the file checks and the line feed, so the observer still gets lines without a
  // journal file or after a failed write. The view is into line_, which the next Begin clears.
  if (observer_) observer_(line_.text(), error);
  if (path_.empty() || !problem_.empty()) return;
  line_.Raw('\n');
  const std::string_view line = line_.text();
  if (file_.straight()) {
    // A journal on standard output comes in order with what the run prints there.
    fflush(stdout);
    file_.Write(line.data(), line.size(), &problem_);
    return;
  }
  // With 60000 bytes waiting, a line of 80000 would pass 131072, so the waiting lines go out
  // first; the new one is then copied and, being over kFlushAt, flushed at once.
  if (line.size() > buffer_.size() - buffered_) Flush();
  // Such a line also met the condition above, so the buffer is already empty and writing directly
  // keeps the lines in order.
  if (line.size() > buffer_.size()) {
    file_.Write(line.data(), line.size(), &problem_);
    return;
  }
  memcpy(buffer_.data() + buffered_, line.data(), line.size());
  buffered_ += line.size();
  // Raised only after the copy, so that the crash handler sees whole lines.
  g_pending.size = buffered_;
  if (buffered_ >= kFlushAt) Flush();
}

void Journal::Flush() {
  if (buffered_ == 0) return;
  // Taken from the crash handler before the write begins, so that a crash during it does not
  // repeat these lines. The buffer counts as empty even if the write fails; problem_ then blocks
  // later ones.
  g_pending.size = 0;
  const size_t n = buffered_;
  buffered_ = 0;
  if (!path_.empty() && problem_.empty()) file_.Write(buffer_.data(), n, &problem_);
}

void Journal::WriteCall(const char* fn, const JValue* args, size_t arg_count, const JField* fields,
                        size_t field_count) {
  JsonWriter& w = Begin("fn", fn);
  w.Key("args");
  w.BeginArray();
  for (size_t i = 0; i < arg_count; ++i) args[i].WriteTo(w);
  w.EndArray();
  for (size_t i = 0; i < field_count; ++i) {
    w.Key(fields[i].key);
    fields[i].value.WriteTo(w);
  }
  Emit(false);
}

void Journal::WriteNote(const std::string& text, const JField* fields, size_t field_count) {
  JsonWriter& w = Begin("host", text);
  bool error = false;
  for (size_t i = 0; i < field_count; ++i) {
    w.Key(fields[i].key);
    fields[i].value.WriteTo(w);
    // Only a field with the key "level" and the text "error" marks the line as an error for the
    // observer; a warning does not.
    error = error || (strcmp(fields[i].key, "level") == 0 && fields[i].value.IsErrorText());
  }
  Emit(error);
}

namespace {

// Built values as the values of a line, which refer to them.
std::vector<JField> FieldsOf(const Fields& fields) {
  std::vector<JField> out;
  out.reserve(fields.size());
  for (const auto& [key, value] : fields) out.push_back({key.c_str(), JValue(value)});
  return out;
}

}  // namespace

void Journal::Call(const char* fn, std::initializer_list<JValue> args, std::initializer_list<JField> fields) {
  if (Journaling()) WriteCall(fn, args.begin(), args.size(), fields.begin(), fields.size());
}

void Journal::Call(const char* fn, const std::vector<Json>& args, const Fields& fields) {
  // Returns before the vectors are built, so a call costs almost nothing when nobody listens.
  if (!Journaling()) return;
  const std::vector<JValue> values(args.begin(), args.end());
  const std::vector<JField> named = FieldsOf(fields);
  WriteCall(fn, values.data(), values.size(), named.data(), named.size());
}

void Journal::Note(const std::string& text, std::initializer_list<JField> fields) {
  if (Journaling()) WriteNote(text, fields.begin(), fields.size());
}

void Journal::Note(const std::string& text, const Fields& fields) {
  if (!Journaling()) return;
  const std::vector<JField> named = FieldsOf(fields);
  WriteNote(text, named.data(), named.size());
}

void Journal::Warn(const std::string& text) {
  Note(text, {{"level", "warning"}});
  fprintf(stderr, "hostsim: warning: %s\n", EscapeControlBytes(text).c_str());
}

// The error is noted before the finisher runs, since a finisher that commits the journal closes it
// to further lines. The finisher also runs before exit, while the run's state is still whole.
void Journal::EndRun(ExitStatus status, const std::string& text) {
  Note(text, {{"level", "error"}});
  fflush(stdout);
  fprintf(stderr, "hostsim: %s\n", EscapeControlBytes(text).c_str());
  if (finish_) finish_(status, text);
  exit(status);
}

// Succeeds at once without a journal or after an earlier success, so it may be called again. On
// failure path_ stays set, and the message names the first write problem.
bool Journal::Commit(std::string* message) {
  if (path_.empty()) return true;
  Flush();
  // Disarms the crash handler before the file is finished, since the descriptor must not be
  // written through afterwards.
  if (g_open_journal == this) g_pending.fd = -1;
  if (problem_.empty() && file_.Commit(&problem_)) {
    path_.clear();  // committed: nothing more goes in
    return true;
  }
  *message = "the journal " + path_ + " " + problem_;
  return false;
}

// Names a function as WriteTo does for kFunction, but as a built value and without the one-entry
// cache.
Json FunctionName(const void* address) {
  if (address == nullptr) return nullptr;
  if (const char* name = ExportedName(address)) return JsonText(name);
  return "(unnamed function)";
}

}  // namespace hostsim
