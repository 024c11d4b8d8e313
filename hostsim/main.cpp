// hostsim: the stand-in host. Loads plug-ins, calls their init callbacks, runs the commands
// named on the command line with answers from a script, and writes the journal and the
// drawing; `hostsim --list` tells what a plug-in offers and `hostsim serve` is the browser host.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "answers.h"
#include "drawing.h"
#include "drawing_formats.h"
#include "exitstatus.h"
#include "fileio.h"
#include "host.h"
#include "korvane_version.h"
#include "host_commands.h"
#include "open_drawing.h"
#include "options.h"
#include "plugin_symbols.h"
#include "plugins.h"
#include "script_answers.h"
#include "serve.h"
#include "textescape.h"

using namespace hostsim;

namespace {

const char kUsage[] =
    "usage: hostsim [--answers FILE] [--journal FILE] [--open FILE] [--drawing FILE] [--svg FILE]\n"
    "               [--dxf FILE] [--sld FILE] [--dxs FILE] [--host-dir DIR] [--lib-dir DIR]...\n"
    "               [--mm UNITS] [--no-sleep] [--plugin FILE]... PLUGIN.so COMMAND...\n"
    "       hostsim --open FILE [--drawing FILE] [--svg FILE] [--dxf FILE] [--sld FILE] [--dxs FILE]\n"
    "       hostsim --list PLUGIN.so...\n"
    "       hostsim serve [--port N] [--listen ADDR] [--host-dir DIR] [--lib-dir DIR]... [--mm UNITS]\n"
    "                     PLUGIN.so...\n"
    "       hostsim --help | --version\n";

const char kHelp[] =
    "\n"
    "The stand-in host of the Korvane add-on tools: loads each plug-in, calls its\n"
    "ads_init_callback, runs each COMMAND with the answers of the answers file, and keeps a\n"
    "journal of every host call and a drawing of what the plug-ins make.\n"
    "\n"
    "A COMMAND is a name a plug-in registered (exactly, or else in any case), failing that the\n"
    "name of a function a plug-in exports, failing that a host command in any case (its\n"
    "prompts take their answers from the answers file), or MENU:LABEL, the item LABEL of a\n"
    "tool menu an earlier command loaded. The host commands:\n"
    "HOST_COMMANDS\n"
    "\n"
    "Options (each takes its value as --option VALUE or --option=VALUE):\n"
    "  --answers FILE   the answers to the input requests, one a line; - reads standard input\n"
    "                   (point X,Y  drag X,Y  int N  double X  string TEXT  kword WORD\n"
    "                   entity last|N  pick NAME  default  cancel; # starts a comment;\n"
    "                   point @DX,DY and point @D<A from the last point given; numbers\n"
    "                   within 1e15)\n"
    "  --journal FILE   every host call as one JSON object a line\n"
    "  --open FILE      start from this drawing: a drawing file of hostsim (--drawing, --dxs)\n"
    "                   or a DXF file, told apart by their content, either of them may be\n"
    "                   compressed with gzip (FILE.dxs.gz); its entities are numbered from 1\n"
    "                   in file order. What hostsim does not draw is left out with a warning;\n"
    "                   a damaged drawing ends the run before anything is written\n"
    "  --drawing FILE   the final drawing as JSON\n"
    "  --svg FILE       the drawing as an SVG picture\n"
    "  --dxf FILE       the drawing as an ASCII DXF file (release 12)\n"
    "  --sld FILE       the drawing as a level-2 slide\n"
    "  --dxs FILE       the drawing as a block drawing, which blklibadd adds to a block library\n"
    "                   (hostsim's drawing file, as --drawing writes it)\n"
    "                   (an output FILE of - is standard output; each file is written whole\n"
    "                   or not at all)\n"
    "  --host-dir DIR   the host's own directory, searched after the working directory for\n"
    "                   tool menus, slide libraries and block libraries\n"
    "  --lib-dir DIR    searched for block libraries (BLOCKLIB) after the host's directory;\n"
    "                   may be repeated, the directories are searched in the order given\n"
    "  --mm UNITS       drawing units per millimetre (default 1)\n"
    "  --no-sleep       the plug-ins' sleep calls are journaled but return at once\n"
    "  --plugin FILE    load this plug-in too, before PLUGIN.so (may be repeated); the\n"
    "                   COMMANDs may be any loaded plug-in's (a saved session of hostsim serve\n"
    "                   replays this way)\n"
    "  --list           list, for each PLUGIN.so, the commands it registers (it is loaded\n"
    "                   and its ads_init_callback called) and the functions it exports that\n"
    "                   can be run by name: the defined global functions of its dynamic\n"
    "                   symbol table, without the ads_* callbacks and the korvane_* helpers of\n"
    "                   the host interface library (hostsim cannot see whether a C function\n"
    "                   takes arguments: run only those that take none)\n"
    "  -h, --help       this text\n"
    "  -V, --version    the version\n"
    "\n"
    "hostsim serve starts the browser host: see hostsim serve --help.\n"
    "\n"
    "Exit status: 0 every command ran; 1 an output file could not be written; 2 a usage error\n"
    "or an unknown command; 3 an answers error; 4 a plug-in cannot be loaded; 5 the drawing of\n"
    "--open cannot be read.\n";

struct Options {
  std::string answers, journal, open;
  std::map<std::string, std::string> drawing_files;  // the option of a drawing format (--svg) -> file
  Settings settings;
  bool list = false;
  std::vector<std::string> plugins;  // --plugin, then PLUGIN.so
  std::vector<std::string> commands;
};

// The host commands' names, wrapped and indented for the help text.
std::string HostCommandList() {
  std::string list, line = " ";
  for (const HostCommandRow& c : HostCommandTable()) {
    if (line.size() + strlen(c.name) + 2 > 90) {
      list += line + "\n";
      line = " ";
    }
    line += std::string(" ") + c.name;
  }
  return list + line;
}

[[noreturn]] void Usage(const std::string& problem) {
  fprintf(stderr, "hostsim: %s\n%s", problem.c_str(), kUsage);
  exit(kExitUsage);
}

Options ParseOptions(int argc, char** argv) {
  // The drawing files' options are the rows of DrawingFormats().
  enum { kAnswers = 1000, kJournal, kDrawingFile, kHostDir, kLibDir, kMm, kNoSleep, kPlugin, kList, kOpen };
  static const struct option kLong[] = {
      {"answers", required_argument, nullptr, kAnswers}, {"journal", required_argument, nullptr, kJournal},
      {"drawing", required_argument, nullptr, kDrawingFile}, {"svg", required_argument, nullptr, kDrawingFile},
      {"dxf", required_argument, nullptr, kDrawingFile},     {"sld", required_argument, nullptr, kDrawingFile},
      {"host-dir", required_argument, nullptr, kHostDir}, {"mm", required_argument, nullptr, kMm},
      {"lib-dir", required_argument, nullptr, kLibDir},
      {"no-sleep", no_argument, nullptr, kNoSleep},      {"plugin", required_argument, nullptr, kPlugin},
      {"list", no_argument, nullptr, kList},             {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},            {"open", required_argument, nullptr, kOpen},
      {"dxs", required_argument, nullptr, kDrawingFile}, {nullptr, 0, nullptr, 0}};
  Options o;
  std::vector<std::string> extra_plugins;
  opterr = 0;
  int c, index = 0;
  // "+": the options end at the plug-in, so that a COMMAND is never taken for one.
  while ((c = getopt_long(argc, argv, "+:hV", kLong, &index)) != -1) {
    const std::string value = optarg ? optarg : "";
    if (optarg != nullptr && value.empty()) Usage(std::string("option --") + kLong[index].name + " needs a value");
    switch (c) {
      case kAnswers: o.answers = value; break;
      case kJournal: o.journal = value; break;
      case kDrawingFile: o.drawing_files[kLong[index].name] = value; break;
      case kOpen: o.open = value; break;
      case kHostDir: o.settings.host_dir = CheckHostDir(value, Usage); break;
      case kLibDir: o.settings.lib_dirs.push_back(CheckDirOption("--lib-dir", value, Usage)); break;
      case kMm: o.settings.units_per_mm = ParseUnitsPerMm(value, Usage); break;
      case kNoSleep: o.settings.no_sleep = true; break;
      case kPlugin: extra_plugins.push_back(value); break;
      case kList: o.list = true; break;
      case 'h': {
        std::string help = kHelp;
        help.replace(help.find("HOST_COMMANDS"), strlen("HOST_COMMANDS"), HostCommandList());
        printf("%s%s", kUsage, help.c_str());
        exit(kExitOk);
      }
      case 'V':
        printf("hostsim (Korvane add-on tools) %s\n", KORVANE_VERSION);
        exit(kExitOk);
      case ':': Usage(std::string("option ") + argv[optind - 1] + " needs a value");
      default: Usage(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  int i = optind;
  // A drawing opened may be written in other forms without a plug-in.
  if (i >= argc && !o.open.empty() && !o.list) return o;
  if (i >= argc) Usage("no plug-in given");
  o.plugins = extra_plugins;
  o.plugins.emplace_back(argv[i++]);
  for (; i < argc; ++i) (o.list ? o.plugins : o.commands).emplace_back(argv[i]);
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
  for (const DrawingFormat& f : DrawingFormats()) {
    const auto file = o.drawing_files.find(f.option);
    if (file != o.drawing_files.end()) ok = WriteDrawingFile(file->second, f.what, f.write(d, end)) && ok;
  }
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

// hostsim --list: what each plug-in registers and exports. What the plug-ins show while they
// are initialised is not part of the list.
int ListPlugins(const Options& o) {
  HostState* state = new HostState(o.settings);
  SetHost(state);
  HostState& host = *state;
  std::vector<Plugin> plugins;
  fflush(stdout);
  const int saved_stdout = dup(STDOUT_FILENO);
  FdGuard null_out(open("/dev/null", O_WRONLY));
  if (saved_stdout >= 0 && null_out.valid()) dup2(null_out.get(), STDOUT_FILENO);
  host.journal.SetFinisher([saved_stdout](ExitStatus, const std::string&) {
    fflush(stdout);
    dup2(saved_stdout, STDOUT_FILENO);
  });
  for (const std::string& path : o.plugins) plugins.push_back(LoadPlugin(host, path));
  fflush(stdout);
  if (saved_stdout >= 0) dup2(saved_stdout, STDOUT_FILENO);
  int status = kExitOk;
  for (const Plugin& p : plugins) {
    printf("%s\n", p.path.c_str());
    printf("  commands it registers:%s\n", p.registered.empty() ? " none" : "");
    for (const auto& [name, fn] : p.registered)
      printf("    %-24s %s\n", name.c_str(), FunctionName((const void*)fn).get<std::string>().c_str());
    std::vector<std::string> exported;
    std::string problem;
    if (!ExportedFunctions(p.path, &exported, &problem)) {
      fprintf(stderr, "hostsim: cannot read the symbols of %s: it %s\n", p.path.c_str(), problem.c_str());
      status = kExitLoad;
      continue;
    }
    printf("  functions it exports that can be run by name:%s\n", exported.empty() ? " none" : "");
    for (const std::string& name : exported) printf("    %s\n", name.c_str());
  }
  return status;
}

int RunBatch(const Options& o) {
  // The host lives until exit: plug-ins may call it from their exit callback.
  HostState* state = new HostState(o.settings);
  SetHost(state);
  HostState& host = *state;

  // The drawing to start from is read first: a damaged one ends the run before any file is
  // begun. What it left out is warned of once the journal is open.
  std::vector<std::string> open_warnings;
  if (!o.open.empty()) {
    std::string error;
    if (!OpenDrawing(o.open, host.drawing, &open_warnings, &error)) {
      fprintf(stderr, "hostsim: cannot open %s\n", EscapeControlBytes(error).c_str());
      return kExitDrawing;
    }
  }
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
  if (!o.open.empty())
    host.journal.Note("drawing opened", {{"file", JsonText(o.open)}, {"entities", host.drawing.Entities().size()},
                                         {"blocks", host.drawing.Blocks().size()}});
  for (const std::string& w : open_warnings) host.journal.Warn(w);
  std::vector<Answer> answers = ReadAnswers(o.answers, host.journal);
  host.requests.SetSource(std::make_unique<ScriptAnswers>(std::move(answers), host.journal));

  std::vector<Plugin> plugins;
  for (const std::string& path : o.plugins) plugins.push_back(LoadPlugin(host, path));

  RunCommands(host, plugins, o.commands);

  if (!o.drawing_files.empty()) CallExports(host, plugins, "ads_save_callback");
  CallExports(host, plugins, "ads_exit_callback");
  host.EndOfRunWarnings();

  const bool written = WriteDrawingFiles(o, host.drawing, RunEnd{});
  const bool journaled = CommitJournal(host.journal);
  const bool shown = StandardOutputWritten();
  return written && journaled && shown ? kExitOk : kExitOutputFailed;
}

}  // namespace

int main(int argc, char** argv) {
  atexit(CheckStandardOutputAtExit);
  // Prompts and progress reach a pipe as they happen, line by line.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc >= 2 && strcmp(argv[1], "serve") == 0) return ServeMain(argc - 1, argv + 1);
  if (argc >= 2 && strcmp(argv[1], kServeChildArgument) == 0) return ServeChildMain(argc - 1, argv + 1);
  const Options o = ParseOptions(argc, argv);
  if (o.list) return ListPlugins(o);
  return RunBatch(o);
}
