// The record of a browser session: the commands that completed, each with the answers it took,
// and the one that runs. A saved session is its answers text, whose first lines give the
// hostsim command that replays it; a restart replays the same commands into a new child.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

// How the session's plug-ins were loaded: what the replay's command line repeats.
struct ReplaySetup {
  std::vector<std::string> plugins;  // as given on the command line, loaded in this order
  std::string host_dir;
  std::vector<std::string> lib_dirs;  // --lib-dir, in order
  double units_per_mm = 1;
  bool mm_given = false;
  // This program by its absolute path: the session's child runs it, and the replay line names
  // it, so that the replay runs the same hostsim ("hostsim", from the search path, when empty).
  std::string exe;
};

struct Record {
  std::string command;  // the command name, MENU:LABEL, or a menu item's label
  // A menu item of a host command whose label a replay would not find (a menu loaded later
  // has another item of that label): journaled, and left out of replays and restarts
  // (changed: it changed the drawing or the colour of new entities, which those then lack).
  bool script = false;
  std::string script_text;
  std::vector<std::string> answers;
  bool changed = false;
};

class SessionRecord {
 public:
  explicit SessionRecord(const ReplaySetup& setup) : setup_(setup) {}

  // A command or a menu item's script begins; it joins the record when it is Done.
  void Begin(Record record) { current_ = std::move(record); }
  bool Running() const { return current_.has_value(); }
  // An answer went to the one that runs; the plug-in refused the last one.
  void Answered(const std::string& line);
  void Rejected();
  // The last answer was taken as this one (a relative point as the absolute one it names).
  void Resolved(const std::string& line);
  // The one that runs ended (changed: for a script, whether it changed the drawing).
  void Done(bool changed);
  // The one that runs is dropped (its child ended); with unanswered, only when it took no
  // answer yet (it could not begin).
  void Abandon() { current_.reset(); }
  void AbandonUnanswered();
  // Forgets the completed commands: a new session.
  void Clear() { done_.clear(); }
  // The drawing the session started from (a plain file name in the working directory), which
  // the replay opens first; "" for an empty drawing.
  void SetOpened(const std::string& file) { opened_ = file; }
  const std::string& Opened() const { return opened_; }

  const std::vector<Record>& Completed() const { return done_; }
  // The commands a replay or restore runs, in order: menu items it cannot name are left out.
  std::vector<std::string> ReplayedCommands() const;
  // The answers of the completed commands as an answers file holds them, each command's under
  // a comment with its name. With a name, the saved session's file: first the comment lines
  // that say when it was saved (at saved_at, local time) and how it replays to NAME.json.
  std::string AnswersText(const std::string& name = "", time_t saved_at = 0) const;
  // The hostsim command line that replays the record with that answers file, writing that
  // drawing file.
  std::string ReplayCommand(const std::string& answers_file, const std::string& drawing_file) const;
  // What a replay or restart leaves out: the menu items it cannot name whose scripts changed
  // the drawing; empty when there are none.
  std::string Unreplayed() const;

 private:
  const ReplaySetup& setup_;
  std::vector<Record> done_;
  std::optional<Record> current_;
  std::string opened_;
};

}  // namespace hostsim
