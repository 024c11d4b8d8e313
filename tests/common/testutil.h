// Helpers shared by the tests: scratch directories, running programs, whole-file I/O.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testutil {

// A fresh directory for one test. It is removed when the test passed and kept (its path is
// printed) when the test failed or KORVANE_KEEP_TMP is set, so a failure can be examined.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct RunOptions {
  std::string cwd;                                    // empty: the test's own
  std::map<std::string, std::optional<std::string>> env;  // value: set; nullopt: unset
  std::optional<std::string> stdin_data;              // nullopt: /dev/null
  int timeout_seconds = 120;                          // the child is killed after this
};

struct RunResult {
  bool exited = false;   // ended through exit()
  int exit_code = -1;    // valid when exited
  int signal = 0;        // the signal that ended it, when !exited
  std::string out;       // everything written to standard output
  std::string err;       // everything written to standard error
};

// Runs argv[0] (a path, or a name looked up on PATH) with no shell.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {});

std::string ReadFile(const std::string& path);          // fails the test when unreadable
void WriteFile(const std::string& path, const std::string& data);
bool Exists(const std::string& path);                    // lstat succeeds
std::vector<std::string> ListDir(const std::string& path);  // names, sorted, without . and ..

// The directory with the 0BSD sample files copied into the project.
std::string ExamplesDir();
// The shared test data directory (may be absent on a machine without it).
std::string SharedRealDataDir();

// Writes a small executable shell script (for fake programs on a test PATH).
void WriteScript(const std::string& path, const std::string& body);

}  // namespace testutil
