// Runs the stand-in host with umlkit in a scratch directory and reads back what it recorded:
// the journal of host calls and the final drawing.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testutil.h"

namespace umltest {

using nlohmann::json;

struct Session {
  std::vector<std::string> commands;  // run in this order
  std::string answers;                // the answers file, one answer a line
  std::vector<std::string> options;   // further hostsim options (--host-dir, --mm, ...)
  std::string cwd;                    // empty: dir itself
  std::string plugin = UMLKIT_PATH;   // the plug-in hostsim loads
};

struct Outcome {
  testutil::RunResult run;
  std::vector<json> journal;  // one object a host call, in order
  json drawing;               // {"entities": [...]}

  const json& entities() const { return drawing.at("entities"); }
  // Journal entries of one host function, in order.
  std::vector<json> Calls(const std::string& fn) const;
  // The texts shown with ads_prompt, in order.
  std::vector<std::string> Prompts() const;
  // Journal positions of the first and the last call of fn; -1 when there is none.
  long First(const std::string& fn) const;
  long Last(const std::string& fn) const;
  // The host's warnings (sets never freed, entities never frozen, ...).
  std::vector<std::string> Warnings() const;
};

// Runs hostsim with umlkit; the journal and drawing files go into dir. The run is expected to
// end with status 0 unless expect_status says otherwise; a mismatch fails the test.
Outcome RunHost(const std::string& dir, const Session& session, int expect_status = 0);
// The same for the usual case: the commands and the answers, in dir, with no further options.
Outcome RunCommands(const std::string& dir, const std::vector<std::string>& commands,
                    const std::string& answers);

}  // namespace umltest
