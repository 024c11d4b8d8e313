/*
 * Loads plug-ins with dlopen and runs commands by name, from a plug-in, a tool menu or the host
 * itself. LoadPlugin opens one file and calls its init export, through which commands reach the
 * registrations in HostState; FindCommand searches those first, then the exports of the loaded
 * handles. RunCommands checks the whole list before RunCommand takes the names one by one. Plug-in
 * functions run between BeginCommand and EndCommand, and the rest goes as script text to the host,
 * which can call back into a plug-in through the runner that RunHostScript sets.
 */
#include "plugins.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "exitstatus.h"
#include "host_commands.h"

namespace hostsim {

namespace {

// An absent export is skipped without a note, which makes the callbacks optional. The note comes
// before the call, so whatever the export journals follows it.
void CallExport(HostState& host, void* handle, const char* name) {
  void* sym = dlsym(handle, name);
  if (sym == nullptr) return;
  host.journal.Note(std::string("calling ") + name);
  ((void (*)(void))sym)();
}

}  // namespace

std::string PluginFileProblem(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  return "";
}

Plugin LoadPlugin(HostState& host, const std::string& path) {
  // Step by step, so that the message says which step failed.
  const std::string failed = "cannot load plug-in " + path + ": ";
  const std::string problem = PluginFileProblem(path);
  if (!problem.empty()) host.journal.EndRun(kExitLoad, failed + problem);
  // A path without a slash would make dlopen search the library path instead.
  const std::string load_path = path.find('/') == std::string::npos ? "./" + path : path;
  Plugin plugin;
  plugin.path = path;
  // RTLD_NOW makes an unresolved function fail here and not in the middle of a command. RTLD_LOCAL
  // keeps one plug-in's symbols from resolving another's, so lookups go through each handle.
  plugin.handle = dlopen(load_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (plugin.handle == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = dlerror();
    host.journal.EndRun(kExitLoad, failed + (why ? why : "dlopen failed"));
  }
  host.journal.Note("loaded", {{"plugin", JsonText(path)}});
  if (dlsym(plugin.handle, "ads_init_callback") == nullptr)
    host.journal.Note("the plug-in exports no ads_init_callback; its commands are called by their exported names");
  // Registrations of all plug-ins share one list. With 3 entries before the call and 5 after, this
  // plug-in gets entries 3 and 4; that relies on new entries being added at the end.
  const size_t before = host.Registrations().size();
  CallExport(host, plugin.handle, "ads_init_callback");
  const auto& all = host.Registrations();
  plugin.registered.assign(all.begin() + (long)before, all.end());
  return plugin;
}

void CallExports(HostState& host, const std::vector<Plugin>& plugins, const char* name) {
  for (const Plugin& p : plugins) CallExport(host, p.handle, name);
}

// A registered name wins over an export, even one of an earlier plug-in. Among exports the first
// plug-in in the vector wins, and dlsym matches the name exactly.
ads_command_fn FindCommand(const HostState& host, const std::vector<Plugin>& plugins, const std::string& name) {
  if (ads_command_fn fn = host.FindRegistered(name)) return fn;
  for (const Plugin& p : plugins) {
    void* sym = dlsym(p.handle, name.c_str());
    // dlsym also finds what the plug-in's own libraries define (exit, abort, ...): only a
    // function of the plug-in's file is one of its commands.
    Dl_info info;
    struct link_map* map = nullptr;
    // dladdr names the file that holds the address, dlinfo the file behind the handle; when they
    // differ, the symbol came from a dependency and the search goes on.
    if (sym != nullptr && dladdr(sym, &info) != 0 && dlinfo(p.handle, RTLD_DI_LINKMAP, &map) == 0 &&
        map != nullptr && info.dli_fname != nullptr && strcmp(info.dli_fname, map->l_name) == 0)
      return (ads_command_fn)sym;
  }
  return nullptr;
}

std::string UnknownCommand(const std::vector<Plugin>& plugins, const std::string& name) {
  if (plugins.size() == 1)
    return "unknown command " + name + ": " + plugins[0].path +
           " registered no such command and exports no function of that name, and the host has no such command";
  return "unknown command " + name +
         ": no plug-in registered such a command or exports a function of that name, and the host has no such "
         "command";
}

// The size must exceed the prefix, so a prefix with no label after it is no menu item.
bool IsMenuItemCommand(const std::string& name) {
  return name.size() > kMenuItemPrefixLength && name.compare(0, kMenuItemPrefixLength, kMenuItemPrefix) == 0;
}

namespace {

void RunPluginCommand(HostState& host, const std::string& name, ads_command_fn fn) {
  host.BeginCommand(name);
  fn();
  host.EndCommand(name);
}

// A tool-menu item: a plug-in's command, or a host command with the item's input lines.
void RunMenuItem(HostState& host, const std::vector<Plugin>& plugins, const std::string& label) {
  ToolMenuItem item;
  if (!host.menus.FindItem(label, &item))
    host.journal.EndRun(kExitUsage, "unknown menu item " + label + ": no tool menu loaded so far has such an item");
  if (ads_command_fn fn = FindCommand(host, plugins, item.command)) {
    if (!item.input.empty())
      host.journal.Warn("menu item " + label + ": the plug-in's command " + item.command +
                        " takes no input lines; they are left out");
    RunPluginCommand(host, item.command, fn);
    return;
  }
  RunHostScript(host, plugins, label, item.Script());
}

}  // namespace

bool KnownCommand(const HostState& host, const std::vector<Plugin>& plugins, const std::string& name) {
  return FindCommand(host, plugins, name) != nullptr || FindHostCommand(name) != nullptr || IsMenuItemCommand(name);
}

void RunHostScript(HostState& host, const std::vector<Plugin>& plugins, const std::string& label,
                   const std::string& script) {
  // A text that TXTEXEC runs may name a plug-in's command.
  const UndoStep step(host.undo, label);
  // The lambda holds references to host and plugins, so the runner is reset once the script ends.
  // False tells the caller that no plug-in has the name.
  host.scripts.SetPluginRunner([&host, &plugins](const std::string& n) {
    ads_command_fn fn = FindCommand(host, plugins, n);
    if (fn != nullptr) RunPluginCommand(host, n, fn);
    return fn != nullptr;
  });
  host.RunHostScript(label, script);
  host.scripts.SetPluginRunner(nullptr);
}

void RunCommand(HostState& host, const std::vector<Plugin>& plugins, const std::string& name) {
  // The whole command is one step of the history.
  const UndoStep step(host.undo, name);
  if (ads_command_fn fn = FindCommand(host, plugins, name)) RunPluginCommand(host, name, fn);
  else if (IsMenuItemCommand(name)) RunMenuItem(host, plugins, name.substr(kMenuItemPrefixLength));
  else RunHostScript(host, plugins, name, name + "\n");
}

void RunCommands(HostState& host, const std::vector<Plugin>& plugins,
                 const std::vector<std::string>& names) {
  // Since this pass ends before any command runs, a name that an earlier command would register
  // still counts as unknown.
  for (const std::string& name : names)
    if (!KnownCommand(host, plugins, name)) host.journal.EndRun(kExitUsage, UnknownCommand(plugins, name));
  for (const std::string& name : names) RunCommand(host, plugins, name);
  host.requests.source().Finish();
}

}  // namespace hostsim
