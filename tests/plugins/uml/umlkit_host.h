// umlkit in the stand-in host: a request with the drawing recorded, run in a test's directory.
#pragma once

#include <string>
#include <vector>

#include "hostsim_driver.h"
#include "korvane_paths.h"
#include "testutil.h"

namespace umltest {

using hosttest::json;
using hosttest::Outcome;
using hosttest::Request;

// umlkit with these commands and answers, the drawing recorded.
Request Umlkit(const std::vector<std::string>& commands, const std::string& answers = "");
// Runs the request in dir (or in its own cwd). It must end with expect_status, and by itself.
Outcome RunHost(const std::string& dir, Request request, int expect_status = 0);
// The usual case: umlkit, the commands and the answers, in dir.
Outcome RunCommands(const std::string& dir, const std::vector<std::string>& commands,
                    const std::string& answers);

}  // namespace umltest
