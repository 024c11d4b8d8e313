/*
 * Drives host commands from a stream of tokens: lines, entities, points and empty answers. With no
 * command running a line names the next one; otherwise Feed has FromToken check the token against
 * what the command asks and Give passes the value on. A name without a host command gathers its
 * input until an empty answer and is then journaled. Texts a command executes wait in a queue
 * until it has ended. Finish must come after the last token: it asks the request source for what
 * the script left unanswered.
 */
#include "command_scripts.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "answers.h"
#include "text.h"

namespace hostsim {

namespace {

// A point written as the answers file writes one ("X,Y", "X,Y,Z", "@DX,DY", "@D<A").
bool ParsePoint(const std::string& s, Answer* point) {
  // Borrowing the answers parser keeps the forms and limits the same as in an answers file: "5,5"
  // is parsed as the line "point 5,5".
  std::istringstream in("point " + s);
  std::vector<Answer> a;
  std::string error;
  if (!ParseAnswers(in, &a, &error) || a.size() != 1) return false;
  *point = a[0];
  return true;
}

// A number within the coordinate limit, as the answers take one.
bool ParseNumber(const std::string& s, double* v) {
  char* end = nullptr;
  *v = strtod(s.c_str(), &end);
  // Text after the number refuses it: in "12mm" the parse stops at the first m. *v is written even
  // then, so callers must go by the result.
  return !s.empty() && end != s.c_str() && *end == '\0' && drawingfile::WithinCoordinateLimit(*v);
}

const char* InputName(HostInput::Kind kind) {
  switch (kind) {
    case HostInput::kPoint: return "a point";
    case HostInput::kNumber: return "a number";
    case HostInput::kText: return "a text";
    case HostInput::kKeyword: return "a keyword";
    case HostInput::kEntity: return "an entity";
    case HostInput::kMember: return "a block of the library";
  }
  return "?";
}

// Executed texts that run more executed texts stop at this depth.
constexpr int kMaxExecutingDepth = 8;

}  // namespace

CommandScripts::CommandScripts(Drawing& drawing, EntitySettings& settings, Journal& journal, Requests& requests,
                               double units_per_mm)
    : context_{drawing, settings, journal, units_per_mm, {}, {}, {}, {}, {}, {}}, journal_(journal), requests_(requests) {
  // Only queued here: the command is still running, and feeding the text now would make its words
  // answers to that command. The lambda holds this, so the object must stay where it was built.
  context_.execute = [this](const std::string& line) { executed_.push_back(line); };
}

void CommandScripts::FeedText(const char* script) {
  if (script == nullptr) return;
  const std::string s = script;
  size_t start = 0;
  // A final line feed adds no empty line, but one in the middle counts: "A\n\nB\n" feeds A, an
  // empty answer and B.
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    if (nl == std::string::npos) nl = s.size();
    Token t;
    t.line = s.substr(start, nl - start);
    // The carriage return goes before the test for emptiness, so a blank CR LF line is an empty
    // answer too.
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

void CommandScripts::RunScript(const std::string& script) {
  FeedText(script.c_str());
  Finish();
}

void CommandScripts::Finish() {
  // A loop over commands as well as inputs: ending one runs its queued texts, which may leave
  // another command waiting.
  while (current_) {
    const HostInput in = current_->Ask();
    const HostValue v = requests_.AskHost(current_->name(), in);
    if (v.kind == HostValue::kCancel) {
      journal_.Note(current_->name() + " cancelled");
      current_->Stop();
      EndCurrent();
    } else {
      Give(v);
    }
  }
  // A script may stop without the closing empty answer; what was gathered is still journaled.
  if (!unknown_.empty()) EndUnknown();
}

void CommandScripts::Feed(const Token& t) {
  if (current_) {
    const HostInput in = current_->Ask();
    HostValue v;
    std::string problem;
    // An unfit token ends the command instead of being asked for again, so the tokens after it are
    // read as at the command prompt.
    if (!FromToken(t, in, &v, &problem)) {
      journal_.Warn("command script " + current_->name() + ": " + problem + "; the command ends");
      current_->Stop();
      EndCurrent();
      return;
    }
    // Recorded before Give, which may end the command and run queued texts whose relative points
    // start from this one.
    if (v.kind == HostValue::kPoint) requests_.SetLastPoint(v.point);
    Give(v);
    return;
  }
  const bool ends = t.kind == Token::kNil || (t.kind == Token::kLine && Upper(t.line) == "NIL");
  if (!unknown_.empty()) {
    if (ends) return EndUnknown();
    unknown_input_.push_back(t.kind == Token::kLine     ? t.line
                             : t.kind == Token::kEntity ? "entity " + std::to_string(t.ent)
                                                        : "point " + FormatNumber(t.point[0]) + "," +
                                                              FormatNumber(t.point[1]));
    return;
  }
  if (t.kind == Token::kNil) return;  // an empty line at the command prompt does nothing
  if (t.kind != Token::kLine) {
    journal_.Warn("command script: an entity or point answer came with no command running");
    return;
  }
  Start(t.line);
}

void CommandScripts::Start(const std::string& name) {
  const HostCommandRow* row = FindHostCommand(name);
  if (row == nullptr) {
    // A non-empty unknown_ is what tells Feed to gather input instead of starting a command.
    unknown_ = Upper(name);
    unknown_input_.clear();
    return;
  }
  journal_.Note("host command", {{"name", row->name}});
  current_ = row->make(context_);
  // A command may need no input at all; left in place, it would be handed the next token.
  if (current_->Done()) EndCurrent();
}

void CommandScripts::Give(const HostValue& v) {
  current_->Take(v);
  if (current_->Done()) EndCurrent();
}

void CommandScripts::EndCurrent() {
  // Reset first, since the queued texts go through Feed, which would hand their words to the ended
  // command.
  current_.reset();
  RunExecuted();
}

void CommandScripts::EndUnknown() {
  std::string input;
  for (const std::string& a : unknown_input_) input += " " + a;
  journal_.Note("command script: " + unknown_ + input + " is journaled only (the host has no such command)");
  unknown_.clear();
  unknown_input_.clear();
}

void CommandScripts::RunExecuted() {
  if (executed_.empty()) return;
  std::vector<std::string> lines;
  // Emptied before the loop because the lines run here can queue more texts and come back into
  // this function. The swap also drops the texts when the depth limit is reached.
  lines.swap(executed_);
  if (executing_depth_ >= kMaxExecutingDepth) {
    journal_.Warn("executed texts nest deeper than " + std::to_string(kMaxExecutingDepth) + "; not run");
    return;
  }
  ++executing_depth_;
  for (const std::string& line : lines) {
    // The words of a command line are its inputs, as on a command line where a blank is Enter.
    std::istringstream words(line);
    std::vector<std::string> inputs;
    // Runs of blanks collapse, so no word is empty; a text gives an empty answer by the word NIL.
    for (std::string w; words >> w;) inputs.push_back(w);
    if (inputs.empty()) continue;
    journal_.Note("executing a text", {{"line", JsonText(line)}});
    // Host commands win over plug-ins of the same name. An earlier line of this loop may have left
    // a command waiting, and then the words are its input. When the plug-in runner returns false,
    // the words are fed as a script.
    if (!FindHostCommand(inputs[0]) && run_plugin_ && !in_plugin_ && !current_) {
      if (inputs.size() > 1) journal_.Warn("executed text: a plug-in's command takes no input on its line: " + line);
      if (run_plugin_(inputs[0])) continue;
    }
    std::string script;
    for (const std::string& w : inputs) script += w + "\n";
    FeedText(script.c_str());
  }
  --executing_depth_;
}

// Settles an empty answer first, then converts by the kind asked for, and applies the command's
// own check last. On false *v may be partly filled and must not be used.
bool CommandScripts::FromToken(const Token& t, const HostInput& in, HostValue* v, std::string* problem) const {
  const std::string what = std::string(InputName(in.kind)) + " for \"" + in.prompt + "\"";
  // A text request takes the word "nil" literally; only an empty answer is Enter there.
  const bool enter = t.kind == Token::kNil ||
                     (t.kind == Token::kLine && in.kind != HostInput::kText && Upper(t.line) == "NIL");
  if (enter) {
    if (!in.enter) {
      *problem = "an empty answer where it asks for " + what;
      return false;
    }
    v->kind = HostValue::kEnter;
    return true;
  }
  bool ok = false;
  switch (in.kind) {
    case HostInput::kPoint:
      v->kind = HostValue::kPoint;
      if (t.kind == Token::kPoint) {
        v->point = t.point;
        ok = true;
        // Point tokens arrive as plain doubles that no parser has checked, so the limit is tested
        // here.
        for (double c : t.point)
          if (!drawingfile::WithinCoordinateLimit(c)) {
            *problem = "a point beyond the coordinate limit of 1e15";
            return false;
          }
      } else if (Answer a; t.kind == Token::kLine && ParsePoint(t.line, &a)) {
        // A relative or polar point starts from the last point given.
        if (!requests_.Resolve(a, &v->point, problem)) {
          *problem = "\"" + t.line + "\": " + *problem;
          return false;
        }
        ok = true;
      }
      break;
    case HostInput::kNumber:
      v->kind = HostValue::kNumber;
      ok = t.kind == Token::kLine && ParseNumber(t.line, &v->number);
      break;
    case HostInput::kText:
      v->kind = HostValue::kText;
      v->text = t.line;
      ok = t.kind == Token::kLine;
      break;
    case HostInput::kKeyword:
    case HostInput::kMember:
      v->kind = HostValue::kText;
      if (t.kind == Token::kLine)
        for (const std::string& k : in.keywords)
          if (SameIgnoringCase(k, t.line)) {
            // The keyword's own spelling is passed on, so "browse" reaches the command as
            // "BROWSE".
            v->text = k;
            ok = true;
          }
      break;
    case HostInput::kEntity: {
      v->kind = HostValue::kEntity;
      double n = 0;
      if (t.kind == Token::kEntity) {
        v->entity = t.ent;
        ok = true;
      } else if (t.kind == Token::kLine && ParseNumber(t.line, &n) && n >= 1 && n == std::floor(n) && n < 1e9) {
        // The tests above leave whole numbers from 1 to below 1e9, so the cast loses nothing: "7"
        // and "7.0" both name entity 7, while "0" and "2.5" are refused.
        v->entity = (int)n;
        ok = true;
      }
      // Both ways of naming an entity are looked up, so the command gets one that is in the
      // drawing.
      if (ok) {
        const Entity* e = context_.drawing.Find(v->entity);
        if (e == nullptr || !e->in_drawing) {
          *problem = "the drawing has no entity " + std::to_string(v->entity);
          return false;
        }
      }
      break;
    }
  }
  if (!ok) {
    const std::string given = t.kind == Token::kLine     ? "\"" + t.line + "\""
                              : t.kind == Token::kEntity ? "entity " + std::to_string(t.ent)
                                                         : "a point";
    *problem = given + " is not " + what;
    return false;
  }
  // Runs on a value of the right kind, never on Enter, which returned earlier. For the scale of a
  // block, "0" passes as a number and is refused here.
  if (in.check) {
    *problem = in.check(*v);
    if (!problem->empty()) return false;
  }
  return true;
}

}  // namespace hostsim
