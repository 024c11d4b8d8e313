/*
 * Follows one running command at a time and turns the finished ones into text that can be
 * replayed. Answers gather on the running entry, where the last can be withdrawn or replaced, and
 * Done moves that entry to the completed list. The command line, the answers text and the list of
 * what is left out are all built from that list alone, so a command still running appears in none
 * of them.
 */
#include "record.h"

#include <cctype>
#include <cstring>

#include "json.h"

namespace hostsim {

namespace {

// A word of a command line as the shell takes it.
std::string ShellWord(const std::string& s) {
  // An empty word must be quoted too: as '' it stays an argument, while bare it would vanish from
  // the command line.
  bool plain = !s.empty();
  for (char c : s)
    if (!isalnum((unsigned char)c) && !strchr("/._-+=:,", c)) plain = false;
  if (plain) return s;
  std::string q = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

void SessionRecord::Answered(const std::string& line) {
  if (current_) current_->answers.push_back(line);
}

void SessionRecord::Rejected() {
  if (current_ && !current_->answers.empty()) current_->answers.pop_back();
}

void SessionRecord::Resolved(const std::string& line) {
  // Replaces the answer instead of adding one, so Answered must have stored it first; with nothing
  // running or no answer yet, nothing happens.
  if (current_ && !current_->answers.empty()) current_->answers.back() = line;
}

void SessionRecord::Done(bool changed) {
  if (current_) {
    current_->changed = changed;
    done_.push_back(*current_);
  }
  current_.reset();
}

void SessionRecord::AbandonUnanswered() {
  if (current_ && current_->answers.empty()) current_.reset();
}

std::vector<std::string> SessionRecord::ReplayedCommands() const {
  std::vector<std::string> commands;
  for (const Record& r : done_)
    if (!r.script) commands.push_back(r.command);
  return commands;
}

std::string SessionRecord::ReplayCommand(const std::string& answers_file, const std::string& drawing_file) const {
  std::string c = setup_.exe.empty() ? "hostsim" : ShellWord(setup_.exe);
  // The last plug-in is held back to follow the options as the plain argument. Writing i + 1 <
  // size, not i < size - 1, keeps an empty list from wrapping around.
  for (size_t i = 0; i + 1 < setup_.plugins.size(); ++i) c += " --plugin " + ShellWord(setup_.plugins[i]);
  if (!setup_.host_dir.empty()) c += " --host-dir " + ShellWord(setup_.host_dir);
  for (const std::string& dir : setup_.lib_dirs) c += " --lib-dir " + ShellWord(dir);
  if (setup_.mm_given) c += " --mm " + FormatNumber(setup_.units_per_mm);
  if (!opened_.empty()) c += " --open " + ShellWord(opened_);
  c += " --answers " + ShellWord(answers_file) + " --drawing " + ShellWord(drawing_file);
  if (!setup_.plugins.empty()) c += " " + ShellWord(setup_.plugins.back());
  // Menu items replay as MENU:LABEL; those it cannot name are left out.
  for (const std::string& command : ReplayedCommands()) c += " " + ShellWord(command);
  return c;
}

std::string SessionRecord::AnswersText(const std::string& name, time_t saved_at) const {
  std::string s;
  if (!name.empty()) {
    char when[64];
    strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", localtime(&saved_at));
    s += "# A session of hostsim serve, saved " + std::string(when) + ". It replays with\n";
    s += "# replay: " + ReplayCommand(name + ".answers", name + ".replayed.json") + "\n";
    s += "# to the drawing of " + name + ".json.\n";
  }
  for (const Record& r : done_) {
    if (r.script) {
      std::string shown = r.script_text;
      // A line feed would end the comment and leave the rest of the script standing as answer
      // lines.
      for (char& c : shown)
        if (c == '\n') c = ' ';
      s += "# menu item " + r.command + ": the host command script \"" + shown +
           "\" (journaled; a menu loaded later has another item of that label, so " +
           (r.changed ? "it changed the drawing, and the replay leaves that out" : "it is not part of the replay") +
           ")\n";
      continue;
    }
    s += "# " + r.command + "\n";
    for (const std::string& a : r.answers) s += a + "\n";
  }
  return s;
}

std::string SessionRecord::Unreplayed() const {
  std::string labels;
  size_t n = 0;
  // n picks the separator here and the singular or plural below: scripts A and B give "menu items
  // A, B".
  for (const Record& r : done_)
    if (r.script && r.changed) labels += (n++ ? ", " : "") + r.command;
  if (n == 0) return "";
  return std::string(n == 1 ? "menu item " : "menu items ") + labels + " changed the drawing by a host command script" +
         ", which the replay leaves out (a menu loaded later has another item of that label)";
}

}  // namespace hostsim
