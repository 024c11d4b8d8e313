// The plug-ins of a run: loaded with dlopen, initialised, and searched for commands.
#pragma once

#include <string>
#include <vector>

#include "host.h"

namespace hostsim {

struct Plugin {
  std::string path;
  void* handle = nullptr;
  // The commands its ads_init_callback registered, in order, with the function of each.
  std::vector<std::pair<std::string, ads_command_fn>> registered;
};

// Why the file at path cannot be a plug-in ("No such file or directory", "not a regular
// file"); empty when it is a regular file.
std::string PluginFileProblem(const std::string& path);

// Loads the plug-in at path and calls its ads_init_callback (when it exports one), journaling
// both. A plug-in that cannot be loaded ends the run with kExitLoad, naming the step that
// failed.
Plugin LoadPlugin(HostState& host, const std::string& path);

// Calls an optional export of each plug-in (ads_save_callback, ads_exit_callback) by name.
void CallExports(HostState& host, const std::vector<Plugin>& plugins, const char* name);

// The function of a command: a name some plug-in registered (exactly, or else in any case),
// failing that a function one of them exports under that name; null when there is none.
ads_command_fn FindCommand(const HostState& host, const std::vector<Plugin>& plugins, const std::string& name);

// "unknown command NAME: ..." for a name FindCommand did not find.
std::string UnknownCommand(const std::vector<Plugin>& plugins, const std::string& name);

// A COMMAND "MENU:LABEL" runs the item LABEL of a tool menu loaded earlier in the run
// (kMenuItemPrefix, tool_menus.h).
bool IsMenuItemCommand(const std::string& name);

// Whether RunCommand can run the name (a plug-in's command, a host command, or MENU:LABEL,
// known only by its form).
bool KnownCommand(const HostState& host, const std::vector<Plugin>& plugins, const std::string& name);
// Runs a command line of the user (a host command, a tool-menu item's script), labelled in
// the journal; a text it executes may run a plug-in's command.
void RunHostScript(HostState& host, const std::vector<Plugin>& plugins, const std::string& label,
                   const std::string& script);
// Runs one command that KnownCommand knows; a MENU:LABEL that no loaded menu has ends the run
// with kExitUsage.
void RunCommand(HostState& host, const std::vector<Plugin>& plugins, const std::string& name);

// Runs the commands in order, then finishes the answer source. A name is a plug-in's command
// (run between host.BeginCommand and EndCommand; it wins over a host command of the same
// name), a host command (its input all from the user), or MENU:LABEL. Every name must be known
// before the first one runs (a menu item only by its form: its menu may be loaded by an
// earlier command): an unknown one ends the run with kExitUsage.
void RunCommands(HostState& host, const std::vector<Plugin>& plugins,
                 const std::vector<std::string>& names);

}  // namespace hostsim
