// Runs the stand-in host in a test and reads back what it recorded: the exit status, standard
// output and error, the journal (one JSON object a host call or host note) and the drawing.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testutil.h"

namespace hosttest {

using nlohmann::json;

struct Request {
  std::string plugin;                 // the plug-in hostsim loads
  std::vector<std::string> commands;  // run in this order
  std::string answers;                // the answers file, one answer a line; empty: none
  std::vector<std::string> options;   // further options (--host-dir, --mm, --svg FILE, ...)
  bool drawing = false;               // record the drawing (--drawing; the save callback runs)
  std::string cwd;                    // where hostsim runs; empty: the run's own directory
  std::vector<std::string> launcher;  // argv ahead of hostsim's, e.g. a shell that sets a limit
                                      // and runs exec "$@"
  std::map<std::string, std::optional<std::string>> env;  // changes to the environment
};

struct Outcome {
  testutil::RunResult run;
  std::vector<json> journal;  // every line of the journal, in order
  json drawing;               // {"entities": [...]}; none when the drawing was not recorded
  std::string dir;            // the run's own directory: answers, journal and drawing files

  int status() const { return run.exited ? run.exit_code : -1; }
  const json& entities() const { return drawing.at("entities"); }

  // The journal entries of one host function, in order.
  std::vector<json> Calls(const std::string& fn) const;
  // The host calls while the commands ran: from the first command to the save or exit callback.
  std::vector<json> CommandCalls() const;
  std::vector<json> CommandCalls(const std::string& fn) const;
  // The texts shown with ads_prompt, in order.
  std::vector<std::string> Prompts() const;
  // The texts of the host's own warnings (sets never freed, menu files off the layout, ...).
  std::vector<std::string> Warnings() const;
  // The host's own notes ("command", "drag", "calling ads_save_callback", ...) with that text.
  std::vector<json> HostNotes(const std::string& text) const;
  // Journal positions of the first and the last call of fn; -1 when there is none.
  long First(const std::string& fn) const;
  long Last(const std::string& fn) const;

 private:
  friend Outcome Run(const Request& request);
// The same for the common case: hostsim in cwd with further options, the plug-in, the
// commands and the answers; the drawing is not recorded.
Outcome RunIn(const std::string& cwd, const std::vector<std::string>& options, const std::string& plugin,
              const std::vector<std::string>& commands, const std::string& answers = "");
  std::shared_ptr<testutil::TempDir> files_;
};

// A request for the plug-in with these commands, answers and further options; the rest as
// Request has it (no drawing recorded, run in its own directory).
Request MakeRequest(const std::string& plugin, const std::vector<std::string>& commands,
                    const std::string& answers = "", const std::vector<std::string>& options = {});

// True for a note of the host itself with that text.
bool IsHostNote(const json& entry, const std::string& text);

// Runs hostsim. A journal line that is not valid JSON fails the test, and so does a run that
// ended with status 0 without writing the journal or the drawing it was asked for.
Outcome Run(const Request& request);
// The same for the common case: hostsim in cwd with further options, the plug-in, the
// commands and the answers; the drawing is not recorded.
Outcome RunIn(const std::string& cwd, const std::vector<std::string>& options, const std::string& plugin,
              const std::vector<std::string>& commands, const std::string& answers = "");
// The same with the drawing recorded.
Outcome RunDrawnIn(const std::string& cwd, const std::vector<std::string>& options, const std::string& plugin,
                   const std::vector<std::string>& commands, const std::string& answers = "");

}  // namespace hosttest
