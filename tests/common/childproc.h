// Runs a piece of code in a forked child with its standard input and output on pipes, for
// functions that wait for a key or end the process themselves.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace childproc {

struct Result {
  bool exited = false;            // ended through exit()
  int code = -1;                  // its status, when exited
  bool waited_for_input = false;  // still running when the input was offered
  std::string out;                // everything it wrote to standard output
};

// Forks; the child runs body with the pipes as fds 0 and 1 and then exits with status 0. When
// input is not empty, the parent first gives the child settle_ms to reach a wait for it, notes
// whether the child is still running, and only then writes the input and closes the pipe.
inline Result RunInChild(const std::function<void()>& body, const std::string& input = "",
                         int settle_ms = 200) {
  Result result;
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return result;
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    body();
    fflush(stdout);
    _exit(0);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (!input.empty()) {
    poll(nullptr, 0, settle_ms);
    int status;
    result.waited_for_input = waitpid(pid, &status, WNOHANG) == 0;
    if (!result.waited_for_input) {
      // It ended without waiting: keep its status for the caller.
      result.exited = WIFEXITED(status);
      result.code = result.exited ? WEXITSTATUS(status) : -1;
    }
    signal(SIGPIPE, SIG_IGN);  // a child that ended early must not take the test with it
    ssize_t w = write(in_pipe[1], input.data(), input.size());
    (void)w;  // a child that already ended closed its end
  }
  close(in_pipe[1]);
  char chunk[4096];
  for (ssize_t r; (r = read(out_pipe[0], chunk, sizeof chunk)) > 0;) result.out.append(chunk, r);
  close(out_pipe[0]);
  int status;
  if (waitpid(pid, &status, 0) == pid) {
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -1;
  }
  return result;
}

}  // namespace childproc
