// The journal: one JSON object a line for every host call and every message of the host,
// written to a file that is committed when the run ends. It is also the one way a run ends
// early: EndRun journals the error, shows it, finishes the run's outputs and exits.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "exitstatus.h"
#include "fileio.h"
#include "json.h"

namespace hostsim {

// The fields that a journal line adds after its first ones, in order.
using Fields = std::vector<std::pair<std::string, Json>>;

class Journal {
 public:
  // Starts the journal file (nothing is journaled without one). False with a message when it
  // cannot be written.
  bool Open(const std::string& path, std::string* message);

  // A host call: {"fn":fn,"args":[...], fields...}.
  void Call(const char* fn, std::vector<Json> args, Fields fields = {});
  // A message of the host itself, journal only: {"host":text, fields...}.
  void Note(const std::string& text, Fields fields = {});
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

  // Hands every line to observer as well, whether or not a journal file is kept.
  void SetObserver(std::function<void(const Json&)> observer) { observer_ = std::move(observer); }

 private:
  bool Journaling() const { return (!path_.empty() && problem_.empty()) || observer_; }
  // Adds the fields to the line and writes it.
  void Write(Json line, Fields fields);

  OutputFile file_;
  std::string path_;     // empty: no journal, or committed already
  std::string problem_;  // the first write that failed; nothing is written after it
  Finisher finish_;
  std::function<void(const Json&)> observer_;
};

// How the journal names a function of the plug-in: its exported name, "(unnamed function)"
// when it has none, null for a null pointer.
Json FunctionName(const void* address);

}  // namespace hostsim
