#include "runprog.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

RunOutcome RunProgram(const char* const argv[]) {
  fflush(stdout);  // the child's output must follow ours, not overtake it
  pid_t pid;
  int err = posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
  if (err != 0) return {kRunCouldNotStart, err};
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return {kRunCouldNotStart, errno};
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    return {code == 0 ? kRunOk : kRunNonZero, code};
  }
  return {kRunAbnormal, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

void ReportRunFailure(const char* program, const RunOutcome& outcome) {
  switch (outcome.status) {
    case kRunOk:
      break;
    case kRunCouldNotStart:
      printf("\nCan not run \"%s\": %s", program, strerror(outcome.code));
      break;
    case kRunAbnormal:
      printf("\n\"%s\" ended abnormally (signal %d)", program, outcome.code);
      break;
    case kRunNonZero:
      printf("\n\"%s\" failed with exit status %d", program, outcome.code);
      break;
  }
}

void BackupPathFor(const char* path, char* out, unsigned out_size) {
  const char* base = strrchr(path, '/');
  base = base ? base + 1 : path;
  const char* dot = strrchr(base, '.');
  size_t keep = dot ? (size_t)(dot - path) + 1 : strlen(path);
  if (out_size == 0) return;
  if (dot)
    snprintf(out, out_size, "%.*sbak", (int)keep, path);
  else
    snprintf(out, out_size, "%s.bak", path);
}

int RunCopyToBackup(const char* path) {
  char backup[4200];
  BackupPathFor(path, backup, sizeof backup);
  const char* argv[] = {"cp", "--", path, backup, nullptr};
  RunOutcome outcome = RunProgram(argv);
  if (outcome.status == kRunOk) return 0;
  ReportRunFailure("cp", outcome);
  return -1;
}

int RunMove(const char* source, const char* destination) {
  const char* argv[] = {"mv", "-f", "--", source, destination, nullptr};
  RunOutcome outcome = RunProgram(argv);
  if (outcome.status == kRunOk) return 0;
  ReportRunFailure("mv", outcome);
  return -1;
}

int RunGzip(const char* path) {
  const char* argv[] = {"gzip", "--", path, nullptr};
  RunOutcome outcome = RunProgram(argv);
  if (outcome.status == kRunOk) return 0;
  ReportRunFailure("gzip", outcome);
  return -1;
}
