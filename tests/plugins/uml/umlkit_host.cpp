/*
 * Builds hostsim requests for umlkit and runs them. RunCommands feeds Umlkit's request to RunHost,
 * which reports a signal or an unexpected exit status as a test failure but still returns the
 * outcome.
 */
#include "umlkit_host.h"

#include <gtest/gtest.h>

namespace umltest {

Request Umlkit(const std::vector<std::string>& commands, const std::string& answers) {
  Request request = hosttest::MakeRequest(korvane_paths::kUmlkitPlugin, commands, answers);
  request.drawing = true;
  return request;
}

Outcome RunHost(const std::string& dir, Request request, int expect_status) {
  // A cwd chosen by the caller wins, as in the ToolMenu tests; dir is only the fallback.
  if (request.cwd.empty()) request.cwd = dir;
  Outcome outcome = hosttest::Run(request);
  EXPECT_TRUE(outcome.run.exited) << "hostsim ended by signal " << outcome.run.signal << "\n"
                                  << outcome.run.err;
  EXPECT_EQ(outcome.run.exit_code, expect_status) << "stdout:\n"
                                                  << outcome.run.out << "stderr:\n"
                                                  << outcome.run.err;
  return outcome;
}

Outcome RunCommands(const std::string& dir, const std::vector<std::string>& commands,
                    const std::string& answers) {
  return RunHost(dir, Umlkit(commands, answers));
}

}  // namespace umltest
