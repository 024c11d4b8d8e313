// The stand-in host: the one object that holds the state of a run, in rooms by job. The C
// functions of the host interface (ads_functions.cpp) forward to it.
//
//   journal   every call and message, and the one way a run ends early
//   requests  the input requests, answered by an AnswerSource (the answers script)
//   drawing   the entities; settings makes new ones in the current colour and layer
//   sets      selection sets
//   scripts   host command scripts (COLOR, TRACE, ERASE, BLOCKLIB, OFFSET)
//   menus     the files the host finds, writes and loads for plug-ins (tool menus)
#pragma once

#include <map>
#include <memory>
#include <string>

#include "command_scripts.h"
#include "drawing.h"
#include "entity_settings.h"
#include "journal.h"
#include "korvane_c_exposed.h"
#include "requests.h"
#include "selection_sets.h"
#include "tool_menus.h"

namespace hostsim {

struct Settings {
  std::string host_dir;   // empty: the host has no directory of its own
  double units_per_mm = 1;
  bool no_sleep = false;
};

class HostState {
 public:
  explicit HostState(Settings settings);
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;

  const Settings settings;
  Journal journal;
  Drawing drawing;
  EntitySettings entity_settings{drawing, journal};
  SelectionSets sets{drawing, journal};
  CommandScripts scripts{drawing, entity_settings, journal};
  ToolMenus menus{settings.host_dir, journal};
  Requests requests{drawing, journal, settings.host_dir};

  // The commands the plug-in registered; a name is found exactly, or else in any case.
  void Register(const std::string& name, ads_command_fn fn) { commands_[name] = fn; }
  ads_command_fn FindRegistered(const std::string& name) const;

  void BeginCommand(const std::string& name);
  void EndCommand(const std::string& name);
  // Warnings about selection sets never freed and entities never frozen.
  void EndOfRunWarnings();

  bool small_font = false;

 private:
  std::map<std::string, ads_command_fn> commands_;
};

// The host of this run; made once by main before the plug-in is loaded, and kept until the
// process ends (plug-ins may call the host from their exit callback).
HostState& Host();
void SetHost(HostState* host);

}  // namespace hostsim
