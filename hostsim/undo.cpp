/*
 * Keeps done and undone steps on two stacks and moves a step across by swapping its stored state
 * with the live one. Opening a step copies the settings and boxed text; the drawing hands over its
 * part at closing. Nested commands only change a depth count.
 */
#include "undo.h"

#include <cstdio>

#include "textescape.h"

namespace hostsim {

namespace {

// Whether the last boxed text is another one: a new boxed text has entities of new ids.
bool SameBoxed(const std::vector<Entity>& a, const Pt& a_corner, const std::vector<Entity>& b, const Pt& b_corner) {
  if (a.size() != b.size() || a_corner != b_corner) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id) return false;
  return true;
}

}  // namespace

void UndoHistory::Begin(const std::string& label) {
  if (depth_++ == 0) Open(label);
}

void UndoHistory::End() {
  // An End without a Begin is ignored, so the depth stays at zero or above.
  if (depth_ == 0 || --depth_ > 0) return;
  Close();
}

void UndoHistory::Open(const std::string& label) {
  open_ = Step{};
  open_.label = label;
  open_.settings = settings_.Save();
  open_.boxed = context_.boxed;
  open_.boxed_corner = context_.boxed_corner;
  drawing_.OpenStep();
}

void UndoHistory::Close() {
  open_.drawing = drawing_.CloseStep();
  const bool changed = !open_.drawing.Empty() || !(open_.settings == settings_.Save()) ||
                       !SameBoxed(open_.boxed, open_.boxed_corner, context_.boxed, context_.boxed_corner);
  // A command that changed nothing keeps the undone steps, so REDO still works after it.
  if (!changed) return;
  done_.push_back(std::move(open_));
  undone_.clear();
}

void UndoHistory::Exchange(Step* step) {
  drawing_.Swap(&step->drawing);
  const EntitySettings::State settings = settings_.Save();
  settings_.Restore(step->settings);
  step->settings = settings;
  std::swap(context_.boxed, step->boxed);
  std::swap(context_.boxed_corner, step->boxed_corner);
}

void UndoHistory::Say(const std::string& text) {
  printf("%s\n", EscapeControlBytes(text).c_str());
  journal_.Note(text);
}

void UndoHistory::Walk(std::vector<Step>* from, std::vector<Step>* to, const std::string& command,
                       const std::string& nothing, const std::string& done) {
  const std::string label = open_.label;
  // Must precede the empty check: the running command's changes become the step UNDO takes, while
  // for REDO they clear the undone steps, leaving nothing to redo.
  if (depth_ > 0) Close();
  if (from->empty()) {
    Say(command + ": nothing to " + nothing);
  } else {
    Step step = std::move(from->back());
    from->pop_back();
    Exchange(&step);
    Say(command + ": " + step.label + " " + done);
    to->push_back(std::move(step));
  }
  // The exchanged state becomes the new baseline, so End does not record the undo itself as a
  // change.
  if (depth_ > 0) Open(label);
}

void UndoHistory::Undo() { Walk(&done_, &undone_, "UNDO", "undo", "undone"); }

void UndoHistory::Redo() { Walk(&undone_, &done_, "REDO", "redo", "redone"); }

}  // namespace hostsim
