// hostsim: the stand-in host. Loads one plug-in, calls its init callback, runs the commands
// named on the command line with answers from a script, and writes the journal and the drawing.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "answers.h"
#include "drawing.h"
#include "json.h"
#include "recorder.h"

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
    std::string mm, host_dir;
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

std::vector<Answer> ReadAnswers(const std::string& path) {
  std::vector<Answer> answers;
  if (path.empty()) return answers;
  std::string error;
  bool ok;
  if (path == "-") {
    ok = ParseAnswers(std::cin, &answers, &error);
  } else {
    std::ifstream in(path);
    if (!in) {
      fprintf(stderr, "hostsim: cannot read the answers file %s: %s\n", path.c_str(), strerror(errno));
      exit(kExitAnswers);
    }
    ok = ParseAnswers(in, &answers, &error);
  }
  if (!ok) {
    fprintf(stderr, "hostsim: %s: %s\n", path == "-" ? "standard input" : path.c_str(), error.c_str());
    exit(kExitAnswers);
  }
  return answers;
}

[[noreturn]] void LoadFailed(Recorder& host, const std::string& text) {
  host.Note(text, ",\"level\":\"error\"");
  fprintf(stderr, "hostsim: %s\n", text.c_str());
  exit(kExitLoad);
}

// Calls an optional export of the plug-in by name.
void CallExport(Recorder& host, void* handle, const char* name) {
  void* sym = dlsym(handle, name);
  if (sym == nullptr) return;
  host.Note(std::string("calling ") + name);
  ((void (*)(void))sym)();
}

}  // namespace

int main(int argc, char** argv) {
  Options o = ParseOptions(argc, argv);
  std::vector<Answer> answers = ReadAnswers(o.answers);

  FILE* journal = nullptr;
  if (!o.journal.empty()) {
    journal = fopen(o.journal.c_str(), "w");
    if (journal == nullptr) {
      fprintf(stderr, "hostsim: cannot write the journal %s: %s\n", o.journal.c_str(), strerror(errno));
      return kExitOutputFailed;
    }
  }
  // The recorder lives until exit: plug-ins may call the host from their exit callback.
  Recorder* recorder = new Recorder(o.settings, std::move(answers), journal);
  SetHost(recorder);
  Recorder& host = *recorder;

  // Step by step, so that the message says which step failed.
  struct stat st;
  if (stat(o.plugin.c_str(), &st) != 0)
    LoadFailed(host, "cannot load plug-in " + o.plugin + ": " + strerror(errno));
  if (!S_ISREG(st.st_mode)) LoadFailed(host, "cannot load plug-in " + o.plugin + ": not a regular file");
  // A path without a slash would make dlopen search the library path instead.
  const std::string load_path = o.plugin.find('/') == std::string::npos ? "./" + o.plugin : o.plugin;
  void* handle = dlopen(load_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    LoadFailed(host, "cannot load plug-in " + o.plugin + ": " + (why ? why : "dlopen failed"));
  }
  host.Note("loaded", ",\"plugin\":" + JsonString(o.plugin));
  if (dlsym(handle, "ads_init_callback") == nullptr)
    host.Note("the plug-in exports no ads_init_callback; its commands are called by their exported names");
  CallExport(host, handle, "ads_init_callback");

  // Every command must be known before the first one runs.
  std::vector<ads_command_fn> functions;
  for (const std::string& name : o.commands) {
    ads_command_fn fn = host.FindRegistered(name);
    if (fn == nullptr) fn = (ads_command_fn)dlsym(handle, name.c_str());
    if (fn == nullptr) {
      const std::string text = "unknown command " + name + ": " + o.plugin +
                               " registered no such command and exports no function of that name";
      host.Note(text, ",\"level\":\"error\"");
      fprintf(stderr, "hostsim: %s\n", text.c_str());
      return kExitUsage;
    }
    functions.push_back(fn);
  }
  for (size_t i = 0; i < functions.size(); ++i) {
    host.BeginCommand(o.commands[i]);
    functions[i]();
    host.EndCommand(o.commands[i]);
  }
  host.CheckAnswersUsed();

  const bool saving = !o.drawing.empty() || !o.svg.empty() || !o.dxf.empty() || !o.sld.empty();
  if (saving) CallExport(host, handle, "ads_save_callback");
  CallExport(host, handle, "ads_exit_callback");
  host.EndOfRunWarnings();

  int status = kExitOk;
  struct Output {
    const std::string& path;
    bool (*write)(const Drawing&, const std::string&, std::string*);
  };
  const Output outputs[] = {{o.drawing, WriteDrawingJson},
                            {o.svg, WriteDrawingSvg},
                            {o.dxf, WriteDrawingDxf},
                            {o.sld, WriteDrawingSlide}};
  for (const Output& out : outputs) {
    if (out.path.empty()) continue;
    std::string error;
    if (!out.write(host.drawing(), out.path, &error)) {
      fprintf(stderr, "hostsim: %s\n", error.c_str());
      status = kExitOutputFailed;
    }
  }
  fflush(stdout);
  if (journal != nullptr && fclose(journal) != 0) {
    fprintf(stderr, "hostsim: cannot write the journal %s\n", o.journal.c_str());
    status = kExitOutputFailed;
  }
  return status;
}
