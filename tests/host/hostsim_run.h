// Running the stand-in host in a test: answers in, exit status, output and journal out.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testutil.h"

namespace hosttest {

using nlohmann::json;

struct HostRun {
  testutil::RunResult result;
  std::vector<json> journal;  // every line of the journal, parsed
  int status() const { return result.exited ? result.exit_code : -1; }
  // The journal entries of one host function, in order.
  std::vector<json> Calls(const std::string& fn) const;
  // The texts shown with ads_prompt, in order.
  std::vector<std::string> Prompts() const;
  // The host's own messages (entries with "host") whose level is "warning".
  std::vector<std::string> Warnings() const;
};

// Runs hostsim in cwd with the given options, plug-in and commands. When answers is not
// empty it is written to cwd/answers.txt and passed with --answers. The journal goes to
// cwd/journal.jsonl; a journal line that is not valid JSON fails the test.
HostRun RunHost(const std::string& cwd, const std::vector<std::string>& options, const std::string& plugin,
                const std::vector<std::string>& commands, const std::string& answers = "");

// The path of the built hostsim.
std::string HostsimPath();

}  // namespace hosttest
