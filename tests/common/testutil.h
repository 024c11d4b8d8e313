// Helpers shared by the tests: the scratch directory, running programs, whole-file I/O, and
// where the sample and the shared real data lie.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testutil {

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

// A fresh directory for one test, and the environment of the programs the test runs in it.
// The directory is removed when the test passed and kept (its path is printed) when the test
// failed or KORVANE_KEEP_TMP is set, so a failure can be examined.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // The options of a run in this directory: its working directory is this one.
  RunOptions& options() { return options_; }
  const RunOptions& options() const { return options_; }
  // Puts a shell script NAME (in fakebin/ here) ahead of the real programs on the PATH of
  // options(): a program that fails, or one that records how it was called.
  void FakeProgram(const std::string& name, const std::string& body);
  // Runs argv with options().
  RunResult Run(const std::vector<std::string>& argv) const;

 private:
  std::string path_;
  RunOptions options_;
};

std::string ReadFile(const std::string& path);          // fails the test when unreadable
void WriteFile(const std::string& path, const std::string& data);
bool Exists(const std::string& path);                    // lstat succeeds
std::vector<std::string> ListDir(const std::string& path);  // names, sorted, without . and ..

// The directory with the 0BSD sample files copied into the project, and the bytes of one of them.
std::string ExamplesDir();
std::string ReadExample(const std::string& name);
// The command line that runs the built slbtool with these arguments.
std::vector<std::string> SlbtoolArgv(const std::vector<std::string>& args);
// argv run quietly under strace with its options (such as "-e", "inject=rename:error=EIO"),
// which make a call of the program fail; nothing when they are empty. options gets what a
// traced run of a sanitizer build needs (no leak check under ptrace).
std::vector<std::string> Traced(const std::vector<std::string>& strace_options,
                                const std::vector<std::string>& argv, RunOptions* options);
// The shared real test data: where KORVANE_REAL_DATA points, else ../shared/testdata/real
// beside the project. It may be absent; tests that need it skip without it.
std::string RealDataDir();
// The path of one file of the shared real data, or "" when this machine does not have it.
std::string RealDataFile(const std::string& name);
// The real library with 22 members that may not be copied into the project: read where it lies.
inline constexpr char kUnlicensedLibrary[] = "zhugecaomao-LISP.SLB";

// True when /usr/bin/python3 can import the module (the tests read drawing files with
// independent readers: ezdxf, xml.etree).
bool PythonHas(const std::string& module);

// Writes a small executable shell script (for fake programs on a test PATH).
void WriteScript(const std::string& path, const std::string& body);

// True when part occurs in s.
inline bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }
// Every control character in the text but the line feeds that end lines: C0 bytes, DEL, and the
// C1 controls as UTF-8 (C2 80 to C2 9F), each shown as its hex bytes; "" when there is none.
std::string RawControls(const std::string& text);

}  // namespace testutil
