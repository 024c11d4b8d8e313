// The host commands: the commands of the host's own command line (LINE, TEXT, BTEXT, ...),
// one table of them, each a small state machine that takes one input at a time and says what
// it asks next. CommandScripts (command_scripts.h) drives them from every place a command line
// comes from: a plug-in's ads_command scripts, a tool-menu item, a COMMAND of a batch run, and
// what is typed in hostsim serve.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing.h"
#include "entity_settings.h"
#include "host_input.h"
#include "journal.h"

namespace hostsim {

// What the host commands work on, kept across commands.
struct HostContext {
  Drawing& drawing;
  EntitySettings& settings;
  Journal& journal;
  double units_per_mm = 1;
  // The last boxed text (BTEXT, BMTEXT, TXTBOX), for PASTEBOXEDTEXT: copies of its entities
  // and the corner it is placed by.
  std::vector<Entity> boxed;
  Pt boxed_corner{};
  // A command line that a command hands on to run once it has ended (TXTEXEC).
  std::function<void(const std::string& line)> execute;
  // Shows an entity in the preview while a rubber-band input waits (set by a host that
  // draws previews).
  std::function<void(const Entity& e)> show;
  // Where BLOCKLIB looks for a library after the working directory: the host's directory,
  // then each --lib-dir.
  std::vector<std::string> library_dirs = {};
  // UNDO and REDO: takes back the last command, or puts back the one undone last (set by the
  // host that keeps the history).
  std::function<void(bool redo)> history = {};

  // The height of the texts the commands make, in drawing units.
  double TextHeight() const;
  // An entity of the current colour and layer, in the drawing; command journals it with Made
  // once its fields are set.
  Entity& Make(const std::string& command, EntityKind kind);
  // An entity of the current colour and layer, not yet in the drawing.
  Entity Draft(EntityKind kind) const;
  // Enters a draft into the drawing (a new id), journaled as made by command; null, with a
  // warning, for a draft with a number beyond the coordinate limit.
  const Entity* Enter(const std::string& command, const Entity& draft);
  void Made(const std::string& command, const Entity& e);
  void Show(const Entity& e) const {
    if (show) show(e);
  }
};

class HostCommand {
 public:
  HostCommand(HostContext& c, std::string name) : c_(c), name_(std::move(name)) {}
  virtual ~HostCommand() = default;
  const std::string& name() const { return name_; }
  // What it asks for next; only while it is not done.
  virtual HostInput Ask() const = 0;
  // The answer to Ask(), of the kind it asked for or Enter when it takes Enter (a cancel
  // ends the command in the driver and never reaches it).
  virtual void Take(const HostValue& v) = 0;
  // It ends before it is done (a cancel, a script line that does not fit): it makes what its
  // input so far makes.
  virtual void Stop() {}
  bool Done() const { return done_; }

 protected:
  void End() { done_ = true; }
  void Warn(const std::string& text) { c_.journal.Warn(name_ + ": " + text); }
  HostContext& c_;

 private:
  std::string name_;
  bool done_ = false;
};

// One row of the host commands' table: a command, what it asks and makes, and its maker.
struct HostCommandRow {
  const char* name;
  const char* prompts;  // what it asks, in order
  // What it makes or changes: the one-line summary of the documentation's table, which the
  // page shows as the command's tooltip.
  const char* makes;
  std::unique_ptr<HostCommand> (*make)(HostContext& c);
};

// Every host command, in the order the documentation lists them.
const std::vector<HostCommandRow>& HostCommandTable();
// The host command of that name in any case, or null.
const HostCommandRow* FindHostCommand(const std::string& name);

}  // namespace hostsim
