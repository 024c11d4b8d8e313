// What every slbtool command shares: the rows of the command table, its command line, the one
// way to report a failure or a usage error, and the output files it writes. A command is a
// function of this signature plus a row of the command table in main.cpp.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "exitstatus.h"
#include "fileio.h"
#include "textescape.h"

using slbtool::kExitFailed;
using slbtool::kExitOk;
using slbtool::kExitUnreported;
using slbtool::kExitUsage;

struct CommandLine;

// One option of a command: --NAME, or --NAME VALUE (also --NAME=VALUE) when value is set.
struct OptionRow {
  const char* name;
  const char* value;  // the value's placeholder in the help, or null for an option without one
  const char* help;
  char letter = 0;    // its one-letter form, if it has one
};

// A row of the command table (main.cpp).
struct Command {
  const char* name;
  const char* synopsis;  // its forms, one a line
  const char* help;
  int (*run)(const CommandLine& line);
  std::vector<OptionRow> options;
  size_t min_args, max_args;
};

struct CommandLine {
  const Command* command = nullptr;
  std::vector<std::string> args;
  std::map<std::string, std::string> opts;  // option -> value ("" for an option without one)

  bool Has(const std::string& option) const { return opts.count(option) > 0; }
};

// "slbtool: FILE: what" on standard error, control bytes escaped; returns kExitFailed.
int Fail(const std::string& file, const std::string& what);
// The command's forms, one a line, each after its own prefix (first for the first form).
std::string CommandForms(const Command& c, const std::string& first, const std::string& others);
// Its forms as "usage: slbtool ..." lines.
std::string Usage(const Command& c);
// "slbtool: what", the command's synopsis and where to learn more, on standard error; returns
// kExitUsage.
int UsageError(const CommandLine& line, const std::string& what);

// A command that made or changed a library says so before it reports, so that a report lost on
// standard output ends with kExitUnreported (the change stands) rather than kExitFailed (which
// promises a library as it was).
void MarkLibraryChanged();
// Runs the program's command to its exit status. An exception that escapes it (memory ran out
// where a command must hold a whole file) is reported as one line and ends the run with
// kExitFailed, or kExitUnreported after a library was changed; on its way out every object the
// command made has removed what it created. This is the last line of defence: commands report
// their own failures.
int RunGuarded(const std::function<int()>& command);
// The exit status of the program once standard output is closed: when what was written there
// did not all arrive (a full disk, /dev/full, a closed pipe), a message on standard error and
// kExitUnreported after a change of a library, or kExitFailed for a command that changed none.
int FinishOutput(int status);
// The value of a numeric option, when given, into *value: a whole number from lo to hi. False
// after a usage error (then *status is its exit status).
bool NumberOption(const CommandLine& line, const std::string& option, long lo, long hi,
                  long* value, int* status);

// Opens a file that a command writes: never the library being read (same device and inode),
// and an existing file only when replace is set. On failure *problem is a phrase for after the
// path.
bool OpenOutput(OutputFile* out, const std::string& path, bool replace,
                const struct stat& library, std::string* problem);
// Where a command says what it wrote: standard error when the output itself is standard output
// ("-"), so that the message never mixes with the data; standard output otherwise.
FILE* ReportTo(const std::string& out_path);
// Commits it; a name taken meanwhile by another file is refused as by OpenOutput.
bool CommitOutput(OutputFile* out, std::string* problem);

// The commands, by kind: reading, editing, checking and drawing.
int CmdList(const CommandLine& line);
int CmdExtract(const CommandLine& line);
int CmdCreate(const CommandLine& line);
int CmdAdd(const CommandLine& line);
int CmdDelete(const CommandLine& line);
int CmdReplace(const CommandLine& line);
int CmdRename(const CommandLine& line);
int CmdOrder(const CommandLine& line);
int CmdVerify(const CommandLine& line);
int CmdRender(const CommandLine& line);
int CmdSheet(const CommandLine& line);
