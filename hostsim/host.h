// The stand-in host: the one object that holds the state of a run, in rooms by job. The C
// functions of the host interface (ads_functions.cpp) forward to it.
//
//   journal   every call and message, and the one way a run ends early
//   requests  the input requests, answered by an AnswerSource (the answers script, or the
//             browser's BrowserAnswers in hostsim serve)
//   drawing   the entities; settings makes new ones in the current colour and layer
//   sets      selection sets
//   scripts   the host's command line: the host commands (host_commands.h), fed by scripts
//             and then by the user
//   menus     the files the host finds, writes and loads for plug-ins (tool menus)
//   undo      the history of commands that UNDO and REDO walk
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "command_scripts.h"
#include "drawing.h"
#include "entity_settings.h"
#include "journal.h"
#include "korvane_c_exposed.h"
#include "requests.h"
#include "selection_sets.h"
#include "tool_menus.h"
#include "undo.h"

namespace hostsim {

// What the preview calls show while a rubber-band request waits, for a host that draws them
// (collected only when asked for).
class Preview {
 public:
  void Collect() { collecting_ = true; }
  bool collecting() const { return collecting_; }
  // The entities of a set shown with ads_xorview_SelSet, as EntityJson gives them; nothing
  // when the preview is not collected.
  void AddEntities(const Json& entities) {
    if (!collecting_) return;
    for (const Json& e : entities) shown_.push_back(e);
  }
  // A line of ads_xorViewLine; nothing when the preview is not collected.
  void AddLine(const Pt& a, const Pt& b) {
    if (!collecting_) return;
    shown_.push_back({{"type", "line"}, {"points", {JsonPoint(a.data()), JsonPoint(b.data())}}, {"color", 7}});
  }
  // What was shown since the last call.
  Json Take() { return std::exchange(shown_, Json::array()); }

 private:
  bool collecting_ = false;
  Json shown_ = Json::array();
};

// What the screen-drawing and view calls show, for a host with a screen (hostsim serve): the
// ads_gdi_* boxes and texts in pixels of the drawing area from its top-left corner, drawn over
// the view until its next redraw, and the zooms of ads_zoomscale. A batch run has no observer:
// the calls are only journaled.
class Screen {
 public:
  // draw: a box ({shape: "bar", corners: [x1, y1, x2, y2], color}) or a text ({shape: "text",
  // at: [x, y], text, height, color}); zoom: the factor of ads_zoomscale.
  void SetObservers(std::function<void(const Json&)> draw, std::function<void(double)> zoom) {
    draw_ = std::move(draw);
    zoom_ = std::move(zoom);
  }
  void SetSmallFont() { small_font_ = true; }
  void SetColor(int color) { color_ = color; }
  void MoveTo(int x, int y) { at_ = {x, y}; }
  // The height of a text in the current font, in pixels.
  short TextHeight() const { return small_font_ ? 12 : 16; }
  void Bar(int x1, int y1, int x2, int y2) {
    if (draw_) draw_({{"shape", "bar"}, {"corners", {x1, y1, x2, y2}}, {"color", color_}});
  }
  void OutText(const std::string& text) {
    if (draw_) draw_({{"shape", "text"}, {"at", {at_[0], at_[1]}}, {"text", JsonText(text)}, {"height", TextHeight()},
                      {"color", color_}});
  }
  void Zoom(double factor) {
    if (zoom_) zoom_(factor);
  }

 private:
  std::function<void(const Json&)> draw_;
  std::function<void(double)> zoom_;
  bool small_font_ = false;
  int color_ = 7;
  std::array<int, 2> at_{};
};

struct Settings {
  std::string host_dir;   // empty: the host has no directory of its own
  std::vector<std::string> lib_dirs;  // --lib-dir: where BLOCKLIB looks after host_dir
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
  Requests requests{drawing, journal, settings.host_dir};
  CommandScripts scripts{drawing, entity_settings, journal, requests, settings.units_per_mm};
  ToolMenus menus{settings.host_dir, journal};
  UndoHistory undo{drawing, entity_settings, scripts.context(), journal};
  Preview preview;
  Screen screen;
  // Pauses are skipped while a browser session restores its drawing.
  bool skip_sleep = false;

  // The commands the plug-in registered; a name is found exactly, or else in any case.
  void Register(const std::string& name, ads_command_fn fn) {
    commands_[name] = fn;
    registrations_.emplace_back(name, fn);
  }
  ads_command_fn FindRegistered(const std::string& name) const;
  // Every registration in the order it was made.
  const std::vector<std::pair<std::string, ads_command_fn>>& Registrations() const { return registrations_; }

  // A plug-in's command runs between these two.
  void BeginCommand(const std::string& name);
  void EndCommand(const std::string& name);
  // A command line of the user (a host command typed or named on hostsim's command line, a
  // tool-menu item's script): label names it in the journal.
  void RunHostScript(const std::string& label, const std::string& script);
  // Warnings about selection sets never freed and entities never frozen.
  void EndOfRunWarnings();

 private:
  std::map<std::string, ads_command_fn> commands_;
  std::vector<std::pair<std::string, ads_command_fn>> registrations_;
};

// The host of this run; made once by main before the plug-in is loaded, and kept until the
// process ends (plug-ins may call the host from their exit callback).
HostState& Host();
void SetHost(HostState* host);

}  // namespace hostsim
