// Running the external programs cp, mv and gzip: an argument vector found on the search path,
// no shell, "--" before file names, and the outcome told apart.
#pragma once

#include <string>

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
// "Can not run ..." / "\"cp\" ended ..." describing a failed outcome; empty for kRunOk.
std::string DescribeRunFailure(const char* program, const RunOutcome& outcome);
// Prints "\n" and the description of a failed outcome; nothing for kRunOk.
void ReportRunFailure(const char* program, const RunOutcome& outcome);

// The backup path of a library: the extension of its base name replaced by "bak", or ".bak"
// appended when the base name has no '.'.
void BackupPathFor(const char* path, char* out, unsigned out_size);

// What the entry point of a program that runs cp, mv or gzip does first: /dev/null on a standard descriptor it was started without
// (no file of the run may take its place), SIGCHLD to its default, so that the statuses of cp,
// mv and gzip can be obtained under a parent that ignores it, and SIGPIPE ignored, so that a
// reader of the messages that goes away makes the writes fail (reported at the end) instead of
// killing the run halfway.
void PrepareProcess();

// Backs the library at path up to its backup path, never writing through what is there:
// cp --remove-destination --no-target-directory -- path TEMP, where TEMP is a new file
// created exclusively beside the backup, then TEMP renamed onto the backup path. A symbolic
// link or another name of some file (a hard link) at the backup path is thereby replaced, not
// written through; a directory, FIFO, device or socket there is refused before anything is
// written, and so is a backup path that is the library path itself. The old backup stays
// until the new one is whole. Returns 0, or -1 with *problem set to one phrase (lower case,
// no final period) that names the backup path or the program that failed; TEMP is gone then.
int MakeBackup(const char* path, std::string* problem);
// MakeBackup without a child process, for the programs that the append tools' procedure does
// not bind: the library's bytes, read from library_fd (the open library, from its start), are
// copied inside the kernel where it can (copy_file_range) into the new file beside the backup,
// which is renamed onto the backup path. The same checks and the same promise as MakeBackup.
int MakeBackupFrom(int library_fd, const char* path, std::string* problem);
// MakeBackup, printing "\n" and the problem (capitalised, with a period) when it fails.
int RunCopyToBackup(const char* path);
// mv -f -- source destination. Returns 0 when mv succeeded, -1 otherwise with *problem set to
// one phrase saying how mv failed ("\"mv\" failed with exit status 1").
int MoveWithMv(const char* source, const char* destination, std::string* problem);
// MoveWithMv, printing "\n" and the problem when it fails.
int RunMove(const char* source, const char* destination);
// gzip -- path. Returns 0 when gzip succeeded, -1 otherwise (after a message); gzip's status 2
// (a warning, such as an existing .gz that it did not overwrite) counts as a failure.
int RunGzip(const char* path);
