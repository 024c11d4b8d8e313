#include "command_scripts.h"

#include <cstdlib>
#include <map>
#include <sstream>

#include "answers.h"
#include "text.h"

namespace hostsim {

namespace {

// The colour numbers that the COLOR command takes by name.
int ColorByName(const std::string& word) {
  static const std::map<std::string, int> kNames = {
      {"BYBLOCK", 0}, {"RED", 1},     {"YELLOW", 2},  {"GREEN", 3},   {"CYAN", 4},
      {"BLUE", 5},    {"MAGENTA", 6}, {"WHITE", 7},   {"BYLAYER", 256}};
  const std::string u = Upper(word);
  auto it = kNames.find(u);
  if (it != kNames.end()) return it->second;
  char* end = nullptr;
  const long n = strtol(u.c_str(), &end, 10);
  if (!u.empty() && *end == '\0' && n >= 0 && n <= 256) return (int)n;
  return -1;
}

// The host commands whose script input the stand-in host follows.
bool IsKnownCommand(const std::string& cmd) {
  return cmd == "COLOR" || cmd == "TRACE" || cmd == "ERASE" || cmd == "BLOCKLIB" || cmd == "OFFSET";
}

// A point written as the answers file writes one ("X,Y" or "X,Y,Z").
bool ParsePoint(const std::string& s, Pt* p) {
  std::istringstream in("point " + s);
  std::vector<Answer> a;
  std::string error;
  if (!ParseAnswers(in, &a, &error) || a.size() != 1) return false;
  *p = a[0].point;
  return true;
}

}  // namespace

void CommandScripts::FeedText(const char* script) {
  if (script == nullptr) return;
  const std::string s = script;
  size_t start = 0;
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    if (nl == std::string::npos) nl = s.size();
    Token t;
    t.line = s.substr(start, nl - start);
    if (!t.line.empty() && t.line.back() == '\r') t.line.pop_back();
    if (t.line.empty()) t.kind = Token::kNil;
    Feed(t);
    start = nl + 1;
  }
}

void CommandScripts::FeedEntity(DwgObj ent) {
  Token t;
  t.kind = Token::kEntity;
  t.ent = ent;
  Feed(t);
}

void CommandScripts::FeedPoint(const double* p) {
  Token t;
  t.kind = Token::kPoint;
  if (p) t.point = Pt{p[0], p[1], p[2]};
  Feed(t);
}

void CommandScripts::FeedNil() {
  Token t;
  t.kind = Token::kNil;
  Feed(t);
}

void CommandScripts::EndCommand(const std::string& name) {
  if (command_.empty()) return;
  // Only for the commands whose input the host knows can it tell that some is missing.
  const std::string text = "command script " + command_ + " was left unfinished by " + name;
  if (IsKnownCommand(command_)) journal_.Warn(text);
  else journal_.Note(text);
  Reset();
}

void CommandScripts::Reset() {
  command_.clear();
  trace_has_width_ = false;
  trace_points_.clear();
  blocklib_args_.clear();
}

void CommandScripts::Feed(const Token& t) {
  const bool ends = t.kind == Token::kNil || (t.kind == Token::kLine && Upper(t.line) == "NIL");
  if (command_.empty()) {
    if (t.kind == Token::kNil) return;  // an empty line at the command prompt does nothing
    if (t.kind != Token::kLine) {
      journal_.Warn("command script: an entity or point answer came with no command running");
      return;
    }
    command_ = Upper(t.line);
    if (!IsKnownCommand(command_)) journal_.Note("command script: " + command_ + " is journaled only");
    return;
  }
  if (command_ == "COLOR") {
    const int c = t.kind == Token::kLine ? ColorByName(t.line) : -1;
    if (c < 0) {
      journal_.Warn("command script COLOR: no colour \"" + t.line + "\"");
    } else {
      settings_.set_color(c);
      journal_.Note("COLOR: new entities take colour " + std::to_string(c));
    }
    Reset();
  } else if (command_ == "TRACE") {
    FeedTrace(t, ends);
  } else if (command_ == "ERASE") {
    FeedErase(t, ends);
  } else if (command_ == "BLOCKLIB") {
    if (t.kind == Token::kLine) blocklib_args_.push_back(t.line);
    if (ends || blocklib_args_.size() == 2) {
      std::string args;
      for (const std::string& a : blocklib_args_) args += " " + a;
      journal_.Note("BLOCKLIB" + args + " (browsing block libraries is journaled only)");
      Reset();
    }
  } else if (ends) {
    Reset();
  }
}

// TRACE: the width, then points up to an empty answer or Nil; a trace between each two
// successive points.
void CommandScripts::FeedTrace(const Token& t, bool ends) {
  if (ends) {
    Reset();
    return;
  }
  if (!trace_has_width_) {
    char* end = nullptr;
    trace_width_ = strtod(t.line.c_str(), &end);
    if (t.kind != Token::kLine || end == t.line.c_str() || *end != '\0') {
      journal_.Warn("command script TRACE: no width \"" + t.line + "\"");
      Reset();
      return;
    }
    trace_has_width_ = true;
    return;
  }
  Pt p{};
  if (t.kind == Token::kPoint) {
    p = t.point;
  } else if (t.kind != Token::kLine || !ParsePoint(t.line, &p)) {
    journal_.Warn("command script TRACE: no point \"" + t.line + "\"");
    Reset();
    return;
  }
  trace_points_.push_back(p);
  if (trace_points_.size() < 2) return;
  Entity& e = settings_.Make(EntityKind::kTrace, true);
  e.points = {trace_points_[trace_points_.size() - 2], p};
  e.width = trace_width_;
  journal_.Note("TRACE: entity made", {{"entity", EntityJson(e)}});
}

// ERASE: entities up to an empty answer.
void CommandScripts::FeedErase(const Token& t, bool ends) {
  if (ends) {
    Reset();
    return;
  }
  if (t.kind != Token::kEntity) {
    journal_.Warn("command script ERASE: \"" + t.line + "\" is not an entity");
  } else if (drawing_.Erase(t.ent)) {
    journal_.Note("ERASE: entity " + std::to_string(t.ent) + " erased");
  } else {
    journal_.Warn("command script ERASE: the drawing has no entity " + std::to_string(t.ent));
  }
}

}  // namespace hostsim
