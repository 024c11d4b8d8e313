/*
 * Starts programs for tests, gathers what they print, and manages the scratch files they work on.
 * A scratch directory holds a set of run options that point at it. Placing a fake program there
 * changes the PATH in those options, and later runs from the directory pick it up. Most problems
 * in these helpers are reported as non-fatal test failures, after which an empty or partial result
 * comes back, so callers still have to check it.
 */
#include "testutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "korvane_paths.h"

extern char** environ;

namespace testutil {

namespace {

// Depth first, since rmdir only takes an empty directory. lstat keeps a symbolic link from being
// followed: the link itself is unlinked and its target stays untouched.
void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);  // a test may have made it read-only
    for (const std::string& name : ListDir(path)) RemoveTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

// When mkdtemp fails, path_ stays empty, and the destructor takes that as nothing to remove.
TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/korvane-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable buffer ending in NUL.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << templ << ": " << strerror(errno);
    return;
  }
  path_ = buf.data();
  options_.cwd = path_;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  const bool failed = ::testing::Test::HasFailure();
  if (failed || getenv("KORVANE_KEEP_TMP")) {
    fprintf(stderr, "kept test directory %s\n", path_.c_str());
    return;
  }
  RemoveTree(path_);
}

// Forks and execs with three pipes, then feeds standard input and drains both outputs in one poll
// loop, so that neither side can block the other on a full pipe. A program that could not be
// started shows up as exit code 126 or 127, not as a test failure.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult result;
  int out_pipe[2], err_pipe[2], in_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe(in_pipe) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return result;
  }
  // Build the environment in the parent: the child only execs.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = strchr(*e, '=');
    if (eq) env[std::string(*e, eq - *e)] = eq + 1;
  }
  // Applied after the inherited variables, so a value here overrides them and nullopt removes one.
  for (const auto& [key, value] : options.env) {
    if (value) env[key] = *value; else env.erase(key);
  }
  std::vector<std::string> env_strings;
  for (const auto& [key, value] : env) env_strings.push_back(key + "=" + value);
  std::vector<char*> envp;
  // envp points into env_strings, which must not grow from here on, or the pointers could dangle.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The lookup uses the child's PATH, not the test's own, so a fake program is also found when it
  // is argv[0].
  std::string path_value = env.count("PATH") ? env["PATH"] : "/usr/bin:/bin";

  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << strerror(errno);
    return result;
  }
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must drop its copy of the write end of in_pipe, or it would never see end of file
    // on its standard input.
    close(in_pipe[0]); close(in_pipe[1]);
    close(out_pipe[0]); close(out_pipe[1]);
    close(err_pipe[0]); close(err_pipe[1]);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // An ignored signal stays ignored across exec, so the default is restored for the new program.
    signal(SIGPIPE, SIG_DFL);
    if (strchr(args[0], '/')) {
      execve(args[0], args.data(), envp.data());
    } else {
      std::stringstream dirs(path_value);
      std::string dir;
      while (std::getline(dirs, dir, ':')) {
        std::string full = (dir.empty() ? "." : dir) + "/" + args[0];
        // execve returns only on failure, so the loop simply goes on to the next PATH entry.
        execve(full.c_str(), args.data(), envp.data());
      }
    }
    _exit(127);
  }
  close(in_pipe[0]);
  // While the parent held a write end open, reading that pipe would never reach end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  std::string input = options.stdin_data.value_or("");
  // Without input the write end closes at once, and the child reads end of file immediately.
  if (!options.stdin_data) { close(in_pipe[1]); in_pipe[1] = -1; }
  size_t written = 0;
  // poll only promises some room. A blocking write of a large input could stall here while the
  // child waits for its output to be read.
  if (in_pipe[1] >= 0) fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool out_open = true, err_open = true;
  char buf[65536];
  // Ends when both outputs reach end of file, not when the child exits.
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_open) { fds[n] = {out_pipe[0], POLLIN, 0}; out_i = n++; }
    if (err_open) { fds[n] = {err_pipe[0], POLLIN, 0}; err_i = n++; }
    if (in_pipe[1] >= 0) { fds[n] = {in_pipe[1], POLLOUT, 0}; in_i = n++; }
    int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                   deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << argv[0] << " timed out after " << options.timeout_seconds << " s";
      break;
    }
    int r = poll(fds, n, left);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    if (in_i >= 0 && fds[in_i].revents) {
      if (written < input.size()) {
        ssize_t w = write(in_pipe[1], input.data() + written, input.size() - written);
        if (w > 0) written += w;
        if (w < 0 && errno != EAGAIN) written = input.size();
      }
      if (written >= input.size()) { close(in_pipe[1]); in_pipe[1] = -1; }
    }
    // Any event leads to a read, a hang-up included: what is left in the pipe comes first, then
    // read returns 0 and the stream counts as closed.
    if (out_i >= 0 && fds[out_i].revents) {
      ssize_t k = read(out_pipe[0], buf, sizeof buf);
      if (k > 0) result.out.append(buf, k); else out_open = false;
    }
    if (err_i >= 0 && fds[err_i].revents) {
      ssize_t k = read(err_pipe[0], buf, sizeof buf);
      if (k > 0) result.err.append(buf, k); else err_open = false;
    }
  }
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  // Also reaps a child killed at the timeout, which then has exited false and signal SIGKILL.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), (std::streamsize)data.size());
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

// lstat looks at the link itself, so a dangling symbolic link counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A directory that cannot be opened gives an empty list and no test failure. Sorting is needed
// because readdir promises no order.
std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// mkdir's result is ignored so that a second fake program can share the directory. PATH is
// replaced, not extended: directories of the inherited PATH other than /usr/bin and /bin are no
// longer searched.
void TempDir::FakeProgram(const std::string& name, const std::string& body) {
  mkdir((*this / "fakebin").c_str(), 0755);
  WriteScript(*this / ("fakebin/" + name), body);
  options_.env["PATH"] = (*this / "fakebin") + ":/usr/bin:/bin";
}

RunResult TempDir::Run(const std::vector<std::string>& argv) const {
  return testutil::Run(argv, options_);
}

std::string ExamplesDir() { return std::string(korvane_paths::kSourceDir) + "/examples"; }

std::string ReadExample(const std::string& name) { return ReadFile(ExamplesDir() + "/" + name); }

std::vector<std::string> SlbtoolArgv(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {korvane_paths::kSlbtool};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::vector<std::string> Traced(const std::vector<std::string>& strace_options,
                                const std::vector<std::string>& argv, RunOptions* options) {
  if (strace_options.empty()) return argv;
  // The trace goes to /dev/null because strace would otherwise write it to standard error, mixed
  // with the program's own.
  std::vector<std::string> traced = {"strace", "-qq", "-o", "/dev/null"};
  traced.insert(traced.end(), strace_options.begin(), strace_options.end());
  traced.insert(traced.end(), argv.begin(), argv.end());
  options->env["ASAN_OPTIONS"] = std::string("detect_leaks=0");
  return traced;
}

std::string RealDataDir() {
  const char* dir = getenv("KORVANE_REAL_DATA");
  return dir && *dir ? dir : korvane_paths::kRealDataDefault;
}

std::string RealDataFile(const std::string& name) {
  const std::string path = RealDataDir() + "/" + name;
  return Exists(path) ? path : "";
}

void WriteScript(const std::string& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

// The absolute path bypasses any fake python3 on a PATH. A missing interpreter ends with 127 and
// so gives false.
bool PythonHas(const std::string& module) {
  RunResult r = Run({"/usr/bin/python3", "-c", "import " + module});
  return r.exited && r.exit_code == 0;
}

std::string RawControls(const std::string& text) {
  std::string found;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = (unsigned char)text[i];
    // The range check on the second byte spares printable characters that also start with C2, such
    // as the no-break space C2 A0. A tab in the text yields "09 ".
    const bool c1 = c == 0xC2 && i + 1 < text.size() && (unsigned char)text[i + 1] <= 0x9F &&
                    (unsigned char)text[i + 1] >= 0x80;
    if ((c < 0x20 && c != '\n') || c == 0x7F || c1) {
      char hex[8];
      snprintf(hex, sizeof hex, "%02x ", c);
      found += hex;
    }
  }
  return found;
}

}  // namespace testutil
