// hostsim: the stand-in host. Loads one plug-in, calls its init callback, runs the commands
// named on the command line with answers from a script, and writes the journal and the drawing.
#include <dlfcn.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "answers.h"
#include "drawing.h"
#include "exitstatus.h"
#include "fileio.h"
#include "host.h"
#include "script_answers.h"
#include "textescape.h"

using namespace hostsim;

namespace {

const char kUsage[] =
    "usage: hostsim [--answers FILE] [--journal FILE] [--drawing FILE] [--svg FILE] [--dxf FILE]\n"
    "               [--sld FILE] [--host-dir DIR] [--mm UNITS] [--no-sleep] PLUGIN.so COMMAND...\n";

struct Options {
  std::string answers, journal, drawing, svg, dxf, sld;
  Settings settings;
  std::string plugin;
  std::vector<std::string> commands;
};

[[noreturn]] void Usage(const std::string& problem) {
  fprintf(stderr, "hostsim: %s\n%s", problem.c_str(), kUsage);
  exit(kExitUsage);
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--help" || a == "-h") {
      fputs(kUsage, stdout);
      exit(kExitOk);
    }
    if (a == "--no-sleep") {
      o.settings.no_sleep = true;
      continue;
    }
    if (a.rfind("--", 0) != 0) break;
    std::string* target = nullptr;
    std::string mm;
    if (a == "--answers") target = &o.answers;
    else if (a == "--journal") target = &o.journal;
    else if (a == "--drawing") target = &o.drawing;
    else if (a == "--svg") target = &o.svg;
    else if (a == "--dxf") target = &o.dxf;
    else if (a == "--sld") target = &o.sld;
    else if (a == "--host-dir") target = &o.settings.host_dir;
    else if (a == "--mm") target = &mm;
    else Usage("unknown option " + a);
    if (i + 1 >= argc) Usage("option " + a + " needs a value");
    *target = argv[++i];
    if (target->empty()) Usage("option " + a + " needs a value");
    if (a == "--mm") {
      char* end = nullptr;
      errno = 0;
      const double v = strtod(mm.c_str(), &end);
      if (errno != 0 || *end != '\0' || !(v > 0) || v > 1e12) Usage("--mm wants a positive number, not " + mm);
      o.settings.units_per_mm = v;
    }
    if (a == "--host-dir") {
      struct stat st;
      if (stat(target->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) Usage("--host-dir " + *target + " is not a directory");
    }
  }
  if (i >= argc) Usage("no plug-in given");
  o.plugin = argv[i++];
  for (; i < argc; ++i) o.commands.emplace_back(argv[i]);
  return o;
}

// The answers file; a file that cannot be read or parsed ends the run with an answers error.
std::vector<Answer> ReadAnswers(const std::string& path, Journal& journal) {
  std::vector<Answer> answers;
  if (path.empty()) return answers;
  std::string error;
  if (!ReadAnswersFile(path, &answers, &error)) journal.EndRun(kExitAnswers, error);
  return answers;
}

// Calls an optional export of the plug-in by name.
void CallExport(HostState& host, void* handle, const char* name) {
  void* sym = dlsym(handle, name);
  if (sym == nullptr) return;
  host.journal.Note(std::string("calling ") + name);
  ((void (*)(void))sym)();
}

void* LoadPlugin(HostState& host, const std::string& plugin) {
  // Step by step, so that the message says which step failed.
  const std::string failed = "cannot load plug-in " + plugin + ": ";
  struct stat st;
  if (stat(plugin.c_str(), &st) != 0) host.journal.EndRun(kExitLoad, failed + strerror(errno));
  if (!S_ISREG(st.st_mode)) host.journal.EndRun(kExitLoad, failed + "not a regular file");
  // A path without a slash would make dlopen search the library path instead.
  const std::string load_path = plugin.find('/') == std::string::npos ? "./" + plugin : plugin;
  void* handle = dlopen(load_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    host.journal.EndRun(kExitLoad, failed + (why ? why : "dlopen failed"));
  }
  return handle;
}

// Writes one file of the drawing; false after a message on standard error.
bool WriteDrawingFile(const std::string& path, const char* what, const std::string& data) {
  if (path.empty()) return true;
  std::string problem;
  if (WriteOutputFile(path, data, &problem)) return true;
  fprintf(stderr, "hostsim: the %s %s %s\n", what, EscapeControlBytes(path).c_str(), problem.c_str());
  return false;
}

// Writes each drawing file asked for; false when one of them could not be written.
bool WriteDrawingFiles(const Options& o, const Drawing& d, const RunEnd& end) {
  bool ok = true;
  if (!o.drawing.empty()) ok = WriteDrawingFile(o.drawing, "drawing file", DrawingJsonText(d, end)) && ok;
  if (!o.svg.empty()) ok = WriteDrawingFile(o.svg, "SVG file", DrawingSvgText(d, end)) && ok;
  if (!o.dxf.empty()) ok = WriteDrawingFile(o.dxf, "DXF file", DrawingDxfText(d, end)) && ok;
  if (!o.sld.empty()) ok = WriteDrawingFile(o.sld, "slide file", DrawingSlideBytes(d, end)) && ok;
  return ok;
}

// Puts the journal in place; false after a message on standard error.
bool CommitJournal(Journal& journal) {
  fflush(stdout);
  std::string message;
  if (journal.Commit(&message)) return true;
  fprintf(stderr, "hostsim: %s\n", EscapeControlBytes(message).c_str());
  return false;
}

// Closes standard output once; false after a message when what was printed there was lost
// (a full disk, /dev/full).
bool StandardOutputWritten() {
  static bool checked = false, written = true;
  if (checked) return written;
  checked = true;
  std::string problem;
  written = CloseStandardOutput(&problem);
  if (!written) fprintf(stderr, "hostsim: standard output cannot be written: %s\n", problem.c_str());
  return written;
}

// Every way the process ends passes here: a run that printed its help, say, and lost it
// still ends with the status of an output that could not be written.
void CheckStandardOutputAtExit() {
  if (!StandardOutputWritten()) _exit(kExitOutputFailed);
}

}  // namespace

int main(int argc, char** argv) {
  atexit(CheckStandardOutputAtExit);
  const Options o = ParseOptions(argc, argv);
  // The host lives until exit: plug-ins may call it from their exit callback.
  HostState* state = new HostState(o.settings);
  SetHost(state);
  HostState& host = *state;

  if (!o.journal.empty()) {
    std::string message;
    if (!host.journal.Open(o.journal, &message)) {
      fprintf(stderr, "hostsim: %s\n", EscapeControlBytes(message).c_str());
      return kExitOutputFailed;
    }
  }
  // A run that ends early still leaves its journal. A run that ends on an answers error also
  // writes the drawing files, marked as incomplete, so that they show how far it got; the
  // status stays that of the error.
  host.journal.SetFinisher([&host, &o](ExitStatus status, const std::string& error) {
    if (status == kExitAnswers) WriteDrawingFiles(o, host.drawing, RunEnd{false, error});
    CommitJournal(host.journal);
    StandardOutputWritten();
  });
  std::vector<Answer> answers = ReadAnswers(o.answers, host.journal);
  host.requests.SetSource(std::make_unique<ScriptAnswers>(std::move(answers), host.journal));

  void* handle = LoadPlugin(host, o.plugin);
  host.journal.Note("loaded", {{"plugin", JsonText(o.plugin)}});
  if (dlsym(handle, "ads_init_callback") == nullptr)
    host.journal.Note("the plug-in exports no ads_init_callback; its commands are called by their exported names");
  CallExport(host, handle, "ads_init_callback");

  // Every command must be known before the first one runs.
  std::vector<ads_command_fn> functions;
  for (const std::string& name : o.commands) {
    ads_command_fn fn = host.FindRegistered(name);
    if (fn == nullptr) fn = (ads_command_fn)dlsym(handle, name.c_str());
    if (fn == nullptr)
      host.journal.EndRun(kExitUsage, "unknown command " + name + ": " + o.plugin +
                                          " registered no such command and exports no function of that name");
    functions.push_back(fn);
  }
  for (size_t i = 0; i < functions.size(); ++i) {
    host.BeginCommand(o.commands[i]);
    functions[i]();
    host.EndCommand(o.commands[i]);
  }
  host.requests.source().Finish();

  const bool saving = !o.drawing.empty() || !o.svg.empty() || !o.dxf.empty() || !o.sld.empty();
  if (saving) CallExport(host, handle, "ads_save_callback");
  CallExport(host, handle, "ads_exit_callback");
  host.EndOfRunWarnings();

  const bool written = WriteDrawingFiles(o, host.drawing, RunEnd{});
  const bool journaled = CommitJournal(host.journal);
  const bool shown = StandardOutputWritten();
  return written && journaled && shown ? kExitOk : kExitOutputFailed;
}
