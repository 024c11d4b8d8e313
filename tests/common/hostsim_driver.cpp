/*
 * Runs hostsim as a separate process for a test and turns what it leaves behind into an Outcome
 * that the test can query. Run lays out the temporary files, builds the command line, starts the
 * process and parses the JSON-lines journal and the optional drawing; MakeRequest, RunIn and
 * RunDrawnIn fill in a Request for it. The query methods then scan the parsed journal in order,
 * telling function calls (entries with "fn") from the host's own notes (entries with "host").
 */
#include "hostsim_driver.h"

#include <sstream>

#include <gtest/gtest.h>

#include "korvane_paths.h"

namespace hosttest {

bool IsHostNote(const json& entry, const std::string& text) {
  // The contains test has to come first: operator[] on a const json needs the key to exist.
  return entry.contains("host") && entry["host"] == text;
}

std::vector<json> Outcome::Calls(const std::string& fn) const {
  std::vector<json> calls;
  // An entry without "fn" reads as the empty string here, so host notes drop out for any non-empty
  // fn.
  for (const json& entry : journal)
    if (entry.value("fn", "") == fn) calls.push_back(entry);
  return calls;
}

std::vector<json> Outcome::CommandCalls() const {
  std::vector<json> calls;
  bool running = false;
  for (const json& entry : journal) {
    if (IsHostNote(entry, "command")) running = true;
    // These notes end the command's stretch, and a later "command" note opens a new one. For the
    // sequence command, ads_prompt, calling ads_save_callback, ads_prompt, just the first
    // ads_prompt is kept.
    if (IsHostNote(entry, "calling ads_save_callback") || IsHostNote(entry, "calling ads_exit_callback"))
      running = false;
    if (running && entry.contains("fn")) calls.push_back(entry);
  }
  return calls;
}

std::vector<json> Outcome::CommandCalls(const std::string& fn) const {
  std::vector<json> calls;
  for (const json& entry : CommandCalls())
    if (entry["fn"] == fn) calls.push_back(entry);
  return calls;
}

std::vector<std::string> Outcome::Prompts() const {
  std::vector<std::string> texts;
  for (const json& call : Calls("ads_prompt")) texts.push_back(call.at("args").at(0).get<std::string>());
  return texts;
}

std::vector<std::string> Outcome::Warnings() const {
  std::vector<std::string> texts;
  for (const json& entry : journal)
    if (entry.contains("host") && entry.value("level", "") == "warning")
      texts.push_back(entry.at("host").get<std::string>());
  return texts;
}

std::vector<json> Outcome::HostNotes(const std::string& text) const {
  std::vector<json> notes;
  for (const json& entry : journal)
    if (IsHostNote(entry, text)) notes.push_back(entry);
  return notes;
}

// The result is an index into the whole journal, host notes counted, so positions from First and
// Last can be compared to check order; -1 means no such call.
long Outcome::First(const std::string& fn) const {
  for (size_t i = 0; i < journal.size(); ++i)
    if (journal[i].value("fn", "") == fn) return (long)i;
  return -1;
}

long Outcome::Last(const std::string& fn) const {
  // The test comes before the decrement, so three entries are visited as 2, 1, 0 and an empty
  // journal ends at once without the unsigned index wrapping.
  for (size_t i = journal.size(); i-- > 0;)
    if (journal[i].value("fn", "") == fn) return (long)i;
  return -1;
}

Outcome Run(const Request& request) {
  Outcome outcome;
  // Copies of the outcome share this directory object, which therefore lives until the last of
  // them is gone.
  outcome.files_ = std::make_shared<testutil::TempDir>();
  const testutil::TempDir& files = *outcome.files_;
  outcome.dir = files.path();
  const std::string journal = files / "journal.jsonl";
  const std::string drawing = files / "drawing.json";

  // Launcher words go in front of the hostsim path, so a wrapper program can start it; options
  // precede the plug-in and commands follow it.
  std::vector<std::string> argv = request.launcher;
  argv.insert(argv.end(), {korvane_paths::kHostsim, "--journal", journal});
  if (!request.answers.empty()) {
    testutil::WriteFile(files / "answers.txt", request.answers);
    argv.insert(argv.end(), {"--answers", files / "answers.txt"});
  }
  if (request.drawing) argv.insert(argv.end(), {"--drawing", drawing});
  argv.insert(argv.end(), request.options.begin(), request.options.end());
  argv.push_back(request.plugin);
  argv.insert(argv.end(), request.commands.begin(), request.commands.end());

  testutil::RunOptions options;
  options.cwd = request.cwd.empty() ? files.path() : request.cwd;
  options.env = request.env;
  outcome.run = testutil::Run(argv, options);

  // Missing output counts as a test failure only after a clean exit, so a test may provoke a
  // failing run and inspect it.
  const bool ok = outcome.run.exited && outcome.run.exit_code == 0;
  if (testutil::Exists(journal)) {
    std::istringstream lines(testutil::ReadFile(journal));
    std::string line;
    for (int n = 1; std::getline(lines, line); ++n) {
      try {
        // The entry is stored before the form check, so a line such as {"a": 1}, which dumps as
        // {"a":1}, fails the test yet stays queryable. A line that does not parse is reported and
        // left out.
        outcome.journal.push_back(json::parse(line));
        // hostsim writes each line straight, not through a JSON library: the line must be
        // byte for byte what the library writes for the same values (numbers, escapes, order).
        const std::string again =
            nlohmann::ordered_json::parse(line).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        if (again != line) ADD_FAILURE() << "journal line " << n << " is not in its canonical form:\n  " << line
                                         << "\n  " << again;
      } catch (const std::exception& e) {
        ADD_FAILURE() << "journal line " << n << " is not valid JSON (" << e.what() << "): " << line;
      }
    }
  } else if (ok) {
    ADD_FAILURE() << "hostsim ended with status 0 but wrote no journal";
  }
  // Without a drawing file, callers still find an empty "entities" array to loop over.
  outcome.drawing = json{{"entities", json::array()}};
  if (request.drawing && testutil::Exists(drawing))
    outcome.drawing = json::parse(testutil::ReadFile(drawing));
  else if (request.drawing && ok)
    ADD_FAILURE() << "hostsim ended with status 0 but wrote no drawing";
  return outcome;
}

Request MakeRequest(const std::string& plugin, const std::vector<std::string>& commands,
                    const std::string& answers, const std::vector<std::string>& options) {
  Request request;
  request.plugin = plugin;
  request.commands = commands;
  request.answers = answers;
  request.options = options;
  return request;
}

Outcome RunIn(const std::string& cwd, const std::vector<std::string>& options, const std::string& plugin,
              const std::vector<std::string>& commands, const std::string& answers) {
  Request request = MakeRequest(plugin, commands, answers, options);
  request.cwd = cwd;
  return Run(request);
}

Outcome RunDrawnIn(const std::string& cwd, const std::vector<std::string>& options, const std::string& plugin,
                   const std::vector<std::string>& commands, const std::string& answers) {
  Request request = MakeRequest(plugin, commands, answers, options);
  request.cwd = cwd;
  request.drawing = true;
  return Run(request);
}

}  // namespace hosttest
