// Exit statuses of hostsim.
#pragma once

namespace hostsim {

enum ExitStatus : int {
  kExitOk = 0,
  kExitOutputFailed = 1,  // a journal or drawing file could not be written
  kExitUsage = 2,         // a usage error, or a command the plug-in neither registered nor exports
  kExitAnswers = 3,       // the answers do not fit the requests
  kExitLoad = 4,          // the plug-in cannot be loaded
};

}  // namespace hostsim
