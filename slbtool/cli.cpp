/*
 * Holds what the commands share: messages with their exit statuses, a guard around a command's
 * run, number options and output files. g_library_changed links several of these. Once
 * MarkLibraryChanged has set it, nothing clears it, and a later exception or failed output ends in
 * kExitUnreported instead of kExitFailed, so that the status does not suggest an untouched
 * library.
 */
#include "cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "textescape.h"

int Fail(const std::string& file, const std::string& what) {
  fflush(stdout);  // keeps the order of what was said on a shared terminal or log
  // Member names, and problems that quote them, come from the library's bytes.
  fprintf(stderr, "slbtool: %s: %s\n", EscapeControlBytes(file).c_str(),
          EscapeControlBytes(what).c_str());
  return kExitFailed;
}

// Each line of the synopsis becomes a full command form: first goes before the first line and
// others after every line break. "a\nb" with "usage: slbtool " gives "usage: slbtool a", then "b"
// behind the prefix in others.
std::string CommandForms(const Command& c, const std::string& first, const std::string& others) {
  std::string text = first;
  for (const char* p = c.synopsis; *p; ++p) {
    text += *p;
    if (*p == '\n') text += others;
  }
  return text + "\n";
}

std::string Usage(const Command& c) {
  // The seven spaces are as wide as "usage: ", so the forms line up.
  return CommandForms(c, "usage: slbtool ", "       slbtool ");
}

int UsageError(const CommandLine& line, const std::string& what) {
  const Command& c = *line.command;
  fprintf(stderr, "slbtool: %s\n%s(slbtool %s --help tells more)\n", what.c_str(),
          Usage(c).c_str(), c.name);
  return kExitUsage;
}

namespace {
bool g_library_changed = false;
}  // namespace

void MarkLibraryChanged() { g_library_changed = true; }

int RunGuarded(const std::function<int()>& command) {
  const char* what = nullptr;
  try {
    return command();
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to stand first.
    what = "not enough memory";
  } catch (const std::exception& e) {
    what = e.what();
  }
  fflush(stdout);
  fprintf(stderr, "slbtool: stopped: %s; %s\n", what,
          g_library_changed ? "the library was changed all the same"
                            : "a library being changed was left as it was");
  return g_library_changed ? kExitUnreported : kExitFailed;
}

int FinishOutput(int status) {
  std::string problem;
  if (CloseStandardOutput(&problem)) return status;
  fprintf(stderr, "slbtool: standard output could not be written: %s%s\n", problem.c_str(),
          g_library_changed ? "; the library was changed all the same" : "");
  // A command that failed already keeps its own status; only a success is turned into a failure
  // here.
  if (status != kExitOk) return status;
  return g_library_changed ? kExitUnreported : kExitFailed;
}

bool NumberOption(const CommandLine& line, const std::string& option, long lo, long hi,
                  long* value, int* status) {
  // An option that was not given leaves *value alone, so the caller's default stands.
  if (!line.Has(option)) return true;
  const std::string& text = line.opts.at(option);
  char* end = nullptr;
  errno = 0;
  const long n = strtol(text.c_str(), &end, 10);
  // Empty text needs its own test, since strtol stops at once on its final zero byte. With a range
  // of 1 to 10, "12x", "11" and "" are all refused.
  if (text.empty() || *end != '\0' || errno != 0 || n < lo || n > hi) {
    *status = UsageError(line, option + " takes a number from " + std::to_string(lo) + " to " +
                                   std::to_string(hi) + ", not \"" + text + "\"");
    return false;
  }
  *value = n;
  return true;
}

namespace {

// slbtool's own words for the refusals it has always made.
void RewordRefusal(const OutputFile& out, std::string* problem) {
  // Other refusals keep the problem text that OutputFile gave.
  if (out.refusal() == OutputFile::kIsInput)
    *problem = "is the library itself; nothing was written";
  else if (out.refusal() == OutputFile::kExists)
    *problem = "exists already; give --force to overwrite it";
}

}  // namespace

bool OpenOutput(OutputFile* out, const std::string& path, bool replace,
                const struct stat& library, std::string* problem) {
  OutputFile::Options options;
  options.replace_existing = replace;
  options.not_this_file = &library;
  if (out->Open(path, options, problem)) return true;
  RewordRefusal(*out, problem);
  return false;
}

// With "-" the report moves to stderr, so that it does not mix with data on standard output.
FILE* ReportTo(const std::string& out_path) { return out_path == "-" ? stderr : stdout; }

bool CommitOutput(OutputFile* out, std::string* problem) {
  if (out->Commit(problem)) return true;
  RewordRefusal(*out, problem);
  return false;
}
