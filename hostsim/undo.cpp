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

void UndoHistory::Undo() {
  const std::string label = open_.label;
  if (depth_ > 0) Close();
  if (done_.empty()) {
    Say("UNDO: nothing to undo");
  } else {
    Step step = std::move(done_.back());
    done_.pop_back();
    Exchange(&step);
    Say("UNDO: " + step.label + " undone");
    undone_.push_back(std::move(step));
  }
  if (depth_ > 0) Open(label);
}

void UndoHistory::Redo() {
  const std::string label = open_.label;
  if (depth_ > 0) Close();
  if (undone_.empty()) {
    Say("REDO: nothing to redo");
  } else {
    Step step = std::move(undone_.back());
    undone_.pop_back();
    Exchange(&step);
    Say("REDO: " + step.label + " redone");
    done_.push_back(std::move(step));
  }
  if (depth_ > 0) Open(label);
}

}  // namespace hostsim
