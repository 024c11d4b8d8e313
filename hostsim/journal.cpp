/*
 * Builds one JSON object per host call or message and passes it through Write, first to the
 * observer, then to the file. A non-empty path_ switches the file on: Open sets it, a successful
 * Commit clears it. The first write error stops the file but not the observer.
 */
#include "journal.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "textescape.h"

namespace hostsim {

bool Journal::Open(const std::string& path, std::string* message) {
  std::string problem;
  if (!file_.Open(path, &problem)) {
    *message = "the journal " + path + " " + problem;
    return false;
  }
  path_ = path;
  return true;
}

// emplace keeps an existing key, so a field named "fn", "args" or "host" would not replace the
// line's own.
void Journal::Write(Json line, Fields fields) {
  for (auto& [key, value] : fields) line.emplace(std::move(key), std::move(value));
  if (observer_) observer_(line);
  if (path_.empty() || !problem_.empty()) return;
  // A journal on standard output comes in order with what the run prints there.
  if (file_.straight()) fflush(stdout);
  file_.Write(JsonLine(line) + "\n", &problem_);
}

void Journal::Call(const char* fn, std::vector<Json> args, Fields fields) {
  if (!Journaling()) return;
  Json line = Json::object();
  line.emplace("fn", JsonText(fn));
  line.emplace("args", std::move(args));
  Write(std::move(line), std::move(fields));
}

void Journal::Note(const std::string& text, Fields fields) {
  if (!Journaling()) return;
  Json line = Json::object();
  line.emplace("host", JsonText(text));
  Write(std::move(line), std::move(fields));
}

void Journal::Warn(const std::string& text) {
  Note(text, {{"level", "warning"}});
  fprintf(stderr, "hostsim: warning: %s\n", EscapeControlBytes(text).c_str());
}

void Journal::EndRun(ExitStatus status, const std::string& text) {
  // Journaled before finish_ runs, since a Commit there would clear path_ and the file would miss
  // the error.
  Note(text, {{"level", "error"}});
  fflush(stdout);
  fprintf(stderr, "hostsim: %s\n", EscapeControlBytes(text).c_str());
  if (finish_) finish_(status, text);
  exit(status);
}

bool Journal::Commit(std::string* message) {
  if (path_.empty()) return true;
  // After a failure path_ and problem_ stay set, so a repeated Commit fails again.
  if (problem_.empty() && file_.Commit(&problem_)) {
    path_.clear();  // committed: nothing more goes in
    return true;
  }
  *message = "the journal " + path_ + " " + problem_;
  return false;
}

Json FunctionName(const void* address) {
  if (address == nullptr) return nullptr;
  Dl_info info;
  // dladdr can return the nearest preceding symbol, so only an exact address match counts as the
  // name.
  if (dladdr(address, &info) != 0 && info.dli_sname != nullptr && info.dli_saddr == address)
    return JsonText(info.dli_sname);
  return "(unnamed function)";
}

}  // namespace hostsim
