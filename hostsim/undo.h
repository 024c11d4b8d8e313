// Undo and redo of whole commands: a plug-in's command, a host command, a menu item. Each
// command that changes the drawing, the colour, layer and colour rotation of new entities or
// the last boxed text is one step. UNDO puts back the state from before the last step, REDO
// the state after the step undone last; a step that changes something drops the steps
// undone. The last point given, the tool menus loaded and the selection sets are not undone.
#pragma once

#include <string>
#include <vector>

#include "drawing.h"
#include "entity_settings.h"
#include "host_commands.h"
#include "journal.h"

namespace hostsim {

class UndoHistory {
 public:
  UndoHistory(Drawing& drawing, EntitySettings& settings, HostContext& context, Journal& journal)
      : drawing_(drawing), settings_(settings), context_(context), journal_(journal) {}

  // A command begins and ends. A command inside another (a plug-in's command that a text
  // runs, a menu item's script) is part of the outer one.
  void Begin(const std::string& label);
  void End();
  // Takes back the last step, or puts back the one undone last; with nothing to take or put
  // back, a message says so. Inside a command, what the command did so far is a step of its
  // own first.
  void Undo();
  void Redo();
  size_t Steps() const { return done_.size(); }
  size_t UndoneSteps() const { return undone_.size(); }

 private:
  struct Step {
    std::string label;
    Drawing::Step drawing;
    // The other state of the settings and of the last boxed text (before the step while it is
    // done, after it while it is undone).
    EntitySettings::State settings;
    std::vector<Entity> boxed;
    Pt boxed_corner{};
  };
  void Open(const std::string& label);
  void Close();
  void Exchange(Step* step);
  // Takes the last step of from, exchanges the state with it and puts it on to, saying so.
  void Walk(std::vector<Step>* from, std::vector<Step>* to, const std::string& command, const std::string& nothing,
            const std::string& done);
  void Say(const std::string& text);

  Drawing& drawing_;
  EntitySettings& settings_;
  HostContext& context_;
  Journal& journal_;
  int depth_ = 0;
  Step open_;  // the state before the command that runs
  std::vector<Step> done_, undone_;
};

// Begin and End of one command, End also when the command leaves early by an exception.
class UndoStep {
 public:
  UndoStep(UndoHistory& history, const std::string& label) : history_(history) { history_.Begin(label); }
  ~UndoStep() { history_.End(); }
  UndoStep(const UndoStep&) = delete;
  UndoStep& operator=(const UndoStep&) = delete;

 private:
  UndoHistory& history_;
};

}  // namespace hostsim
