/*
 * Builds the run's host object, connects its parts through callbacks, and brackets each plug-in
 * command with journal, request and script bookkeeping. The constructor's lambdas hold this, so
 * the object must stay at one address while its scripts can call them. SetHost must run before the
 * first Host(), which dereferences the pointer unchecked.
 */
#include "host.h"

#include "text.h"

namespace hostsim {

namespace {
HostState* g_host = nullptr;
}  // namespace

HostState& Host() { return *g_host; }
void SetHost(HostState* host) { g_host = host; }

HostState::HostState(Settings s) : settings(std::move(s)) {
  // Read the settings member from here on: the parameter s has been moved from.
  std::vector<std::string>& dirs = scripts.context().library_dirs;
  if (!settings.host_dir.empty()) dirs.push_back(settings.host_dir);
  dirs.insert(dirs.end(), settings.lib_dirs.begin(), settings.lib_dirs.end());
  // UNDO and REDO take back and put back whole commands: inside a plug-in's command, which
  // may hold entities of the commands before, they do nothing.
  scripts.context().history = [this](bool redo) {
    if (scripts.InPluginCommand()) {
      journal.Warn(std::string(redo ? "REDO" : "UNDO") + " is not run inside a plug-in's command");
      return;
    }
    if (redo) undo.Redo();
    else undo.Undo();
  };
  scripts.SetPreview([this](const Entity& e) { preview.AddEntities(Json::array({EntityJson(e)})); });
}

// The exact match goes first because names may differ only in case. With "BOX" and "Box"
// registered, "Box" finds its own function, while "box" gets "BOX", the first in map order.
ads_command_fn HostState::FindRegistered(const std::string& name) const {
  auto it = commands_.find(name);
  if (it != commands_.end()) return it->second;
  for (const auto& [n, fn] : commands_)
    if (SameIgnoringCase(n, name)) return fn;
  return nullptr;
}

void HostState::BeginCommand(const std::string& name) {
  journal.Note("command", {{"name", JsonText(name)}});
  scripts.BeginPluginCommand();
}

void HostState::EndCommand(const std::string&) {
  requests.EndCommand();
  scripts.EndPluginCommand();
}

void HostState::RunHostScript(const std::string& label, const std::string& script) {
  journal.Note("command", {{"name", JsonText(label)}, {"script", JsonText(script)}});
  scripts.RunScript(script);
}

void HostState::EndOfRunWarnings() {
  sets.EndOfRunWarnings();
  const auto outside = drawing.Outside();
  if (outside.empty()) return;
  std::string ids;
  // Ids 3 and 7 give "3, 7".
  for (const Entity* e : outside) ids += (ids.empty() ? "" : ", ") + std::to_string(e->id);
  journal.Warn(std::to_string(outside.size()) + " entities were created but never frozen: " + ids);
}

}  // namespace hostsim
