/*
 * Runs the host program on a plug-in and gives tests its result together with its journal as
 * parsed JSON. RunHost builds the command line, runs it through testutil::Run and reads the
 * journal the program wrote into cwd. Prompts, built on Calls, and Warnings then pick entries out
 * of that journal in the order they were written.
 */
#include "hostsim_run.h"

#include <sstream>

#include <gtest/gtest.h>

namespace hosttest {

std::string HostsimPath() { return KORVANE_HOSTSIM; }

std::vector<json> HostRun::Calls(const std::string& fn) const {
  std::vector<json> out;
  // Entries need not have "fn", and reading an absent key of a const json is undefined, hence
  // contains() first.
  for (const json& j : journal)
    if (j.contains("fn") && j["fn"] == fn) out.push_back(j);
  return out;
}

std::vector<std::string> HostRun::Prompts() const {
  std::vector<std::string> out;
  for (const json& j : Calls("ads_prompt")) out.push_back(j["args"][0].get<std::string>());
  return out;
}

std::vector<std::string> HostRun::Warnings() const {
  std::vector<std::string> out;
  for (const json& j : journal)
    if (j.contains("host") && j.value("level", "") == "warning") out.push_back(j["host"].get<std::string>());
  return out;
}

HostRun RunHost(const std::string& cwd, const std::vector<std::string>& options, const std::string& plugin,
                const std::vector<std::string>& commands, const std::string& answers) {
  std::vector<std::string> argv{HostsimPath(), "--journal", cwd + "/journal.jsonl"};
  // With no answers, neither the file nor the option is given.
  if (!answers.empty()) {
    testutil::WriteFile(cwd + "/answers.txt", answers);
    argv.push_back("--answers");
    argv.push_back(cwd + "/answers.txt");
  }
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(plugin);
  argv.insert(argv.end(), commands.begin(), commands.end());
  testutil::RunOptions ro;
  ro.cwd = cwd;
  HostRun run;
  run.result = testutil::Run(argv, ro);
  // A run that ended early may leave no journal. The list then stays empty, and the result still
  // tells how the program ended.
  if (testutil::Exists(cwd + "/journal.jsonl")) {
    std::istringstream in(testutil::ReadFile(cwd + "/journal.jsonl"));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
      ++n;
      // A bad line fails the test, but the lines after it are still read.
      try {
        run.journal.push_back(json::parse(line));
      } catch (const std::exception& e) {
        ADD_FAILURE() << "journal line " << n << " is not valid JSON (" << e.what() << "): " << line;
      }
    }
  }
  return run;
}

}  // namespace hosttest
