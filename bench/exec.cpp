// bench_exec: runs one command and prints "WALL_SECONDS MAX_RSS_KIB EXIT_STATUS".
//
//   bench_exec [-o FILE] -- PROGRAM ARGS...
//
// The wall time is taken with the monotonic clock around fork and wait4. The peak resident
// size is wait4's ru_maxrss: that of the largest process of the tree the command started
// (the command and the children it waited for), as GNU time reports it. The command's standard
// output and error go to FILE (default /dev/null), and its standard input is /dev/null.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* out_path = "/dev/null";
  int i = 1;
  for (; i < argc; ++i) {
    if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out_path = argv[++i];
    } else if (strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    } else {
      break;
    }
  }
  if (i >= argc) {
    fprintf(stderr, "usage: bench_exec [-o FILE] -- PROGRAM ARGS...\n");
    return 2;
  }
  int out = open(out_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || in < 0) {
    fprintf(stderr, "bench_exec: cannot open %s: %s\n", out_path, strerror(errno));
    return 2;
  }
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid < 0) {
    fprintf(stderr, "bench_exec: fork: %s\n", strerror(errno));
    return 2;
  }
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execvp(argv[i], argv + i);
    _exit(127);
  }
  int status = 0;
  struct rusage ru;
  pid_t r;
  do {
    r = wait4(pid, &status, 0, &ru);
  } while (r < 0 && errno == EINTR);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  if (r < 0) {
    fprintf(stderr, "bench_exec: wait4: %s\n", strerror(errno));
    return 2;
  }
  double wall = (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  printf("%.6f %ld %d\n", wall, ru.ru_maxrss, code);
  return 0;
}
