// Running the external programs cp, mv and gzip: an argument vector found on the search path,
// no shell, "--" before file names, and the outcome told apart.
#pragma once

enum RunStatus {
  kRunOk = 0,           // exited with status 0
  kRunCouldNotStart,    // the program was not found or could not be executed
  kRunAbnormal,         // ended by a signal
  kRunNonZero,          // exited with a non-zero status
};

struct RunOutcome {
  RunStatus status;
  int code;  // the exit status, the signal number, or the errno of a failed start
};

// Runs argv[0] (looked up on PATH) with the NULL-terminated argv and waits for it.
RunOutcome RunProgram(const char* const argv[]);
// Prints "\nCan not run ..." / "\n... ended ..." describing a failed outcome; nothing for kRunOk.
void ReportRunFailure(const char* program, const RunOutcome& outcome);

// The backup path of a library: the extension of its base name replaced by "bak", or ".bak"
// appended when the base name has no '.'.
void BackupPathFor(const char* path, char* out, unsigned out_size);

// cp -- path backup. Returns 0 when cp succeeded, -1 otherwise (after a message).
int RunCopyToBackup(const char* path);
// mv -f -- source destination. Returns 0 when mv succeeded, -1 otherwise (after a message).
int RunMove(const char* source, const char* destination);
// gzip -- path. Returns 0 when gzip succeeded, -1 otherwise (after a message); gzip's status 2
// (a warning, such as an existing .gz that it did not overwrite) counts as a failure.
int RunGzip(const char* path);
