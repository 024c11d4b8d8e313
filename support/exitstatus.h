// The exit statuses of every program of the project, one namespace a family, so that a file may
// use several families at once.
#pragma once

// sldlibadd and blklibadd.
namespace appendtools {
enum ExitStatus : int {
  kExitOk = 0,       // the library was updated
  kExitUsage = 1,    // wrong arguments; nothing was touched
  kExitFailed = 2,   // the run stopped on a failure; the library is as it was
  kExitUnreported = 3,  // the library was updated, but its messages could not be written
};
}  // namespace appendtools

// slbtool.
namespace slbtool {
enum ExitStatus : int {
  kExitOk = 0,
  kExitUsage = 1,    // wrong command line; nothing was touched
  kExitFailed = 2,   // a failure, reported on standard error; a library being edited is as it was
  kExitUnreported = 3,  // the library was changed, but standard output could not be written
};
}  // namespace slbtool

// hostsim, the stand-in host.
namespace hostsim {
enum ExitStatus : int {
  kExitOk = 0,
  kExitOutputFailed = 1,  // a journal, drawing or menu file could not be written
  kExitUsage = 2,         // a usage error or an unknown command
  kExitAnswers = 3,       // a wrong kind of answer, no answer left, or answers left over
  kExitLoad = 4,          // the plug-in cannot be loaded
  kExitDrawing = 5,       // the drawing to start from (--open) cannot be read
};
}  // namespace hostsim
