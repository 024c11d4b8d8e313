/*
 * Answers the input requests of plug-in commands from one scripted list, keeps the drawing,
 * colours and selection sets they work on, and writes what happens as JSON lines to a journal.
 * Requests take answers strictly in order, and an answer that does not fit ends the process, so
 * the order of requests must match the list. Script text, entities and points become tokens for
 * Feed, whose state lasts from one call to the next until EndScriptCommand clears it. SetHost has
 * to run before Host is used, and EndCommand has to follow each command so that no preview
 * callback or half-fed script reaches the next one.
 */
#include "recorder.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "json.h"
#include "libreader.h"

namespace hostsim {

namespace {

// Not owned here. Host() dereferences it without a check, so it must be set first.
Recorder* g_host = nullptr;

// The copy comes from malloc, so it is released with free, not delete. The extra byte carries the
// terminator along.
char* CopyText(const std::string& s) {
  char* p = (char*)malloc(s.size() + 1);
  if (p == nullptr) abort();
  memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// above 127 can be.
std::string Upper(std::string s) {
  for (char& c : s) c = (char)toupper((unsigned char)c);
  return s;
}

// stat follows symbolic links, so a link to a regular file passes, while a directory or a missing
// path does not.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A null pointer becomes the bare JSON word null, which keeps it apart from an empty string,
// written as a quoted text.
std::string Quote(const char* s) { return s == nullptr ? "null" : JsonString(s); }

// The colour numbers that the COLOR command takes by name.
int ColorByName(const std::string& word) {
  // The keys must stay in upper case, because the word is raised to upper case before the lookup.
  static const std::map<std::string, int> kNames = {
      {"BYBLOCK", 0}, {"RED", 1},     {"YELLOW", 2},  {"GREEN", 3},   {"CYAN", 4},
      {"BLUE", 5},    {"MAGENTA", 6}, {"WHITE", 7},   {"BYLAYER", 256}};
  const std::string u = Upper(word);
  auto it = kNames.find(u);
  if (it != kNames.end()) return it->second;
  char* end = nullptr;
  const long n = strtol(u.c_str(), &end, 10);
  // The test of *end refuses trailing text, and the test for empty is needed because strtol stops
  // at the terminator there too. So "red" gives 1, "12" gives 12, and "12x", "257" and "" give -1.
  if (!u.empty() && *end == '\0' && n >= 0 && n <= 256) return (int)n;
  return -1;
}

// The host commands whose script input the stand-in host follows.
bool IsKnownScriptCommand(const std::string& cmd) {
  // Expects the name in upper case, as Feed stores it. The answer decides whether Feed notes the
  // command as journaled only and whether EndCommand warns when it is left unfinished.
  return cmd == "COLOR" || cmd == "TRACE" || cmd == "ERASE" || cmd == "BLOCKLIB" || cmd == "OFFSET";
}

// Borrows the parser of the answers file by putting "point " in front, so points in scripts and in
// answers share one syntax. The text must yield exactly one answer; otherwise *p is left as it
// was.
bool ParseScriptPoint(const std::string& s, Pt* p) {
  std::istringstream in("point " + s);
  std::vector<Answer> a;
  std::string error;
  if (!ParseAnswers(in, &a, &error) || a.size() != 1) return false;
  *p = a[0].point;
  return true;
}

}  // namespace

Recorder& Host() { return *g_host; }
void SetHost(Recorder* recorder) { g_host = recorder; }

// dladdr reports the nearest symbol at or below an address, so the start addresses are compared
// too; an address inside a function would otherwise get that function's name. Functions missing
// from the dynamic symbol table give an empty text.
std::string SymbolName(const void* address) {
  Dl_info info;
  if (address != nullptr && dladdr(address, &info) != 0 && info.dli_sname != nullptr &&
      info.dli_saddr == address)
    return info.dli_sname;
  return "";
}

// The journal may be null, which turns Call and Note into no-ops. It is not closed here, so it
// stays the caller's to close.
Recorder::Recorder(Settings settings, std::vector<Answer> answers, FILE* journal)
    : settings_(std::move(settings)), answers_(std::move(answers)), journal_(journal) {}

// ---------------------------------------------------------------- journal

void Recorder::Call(const char* fn, const std::vector<std::string>& args, const std::string& extra) {
  // The args are joined as they are, so each must already be valid JSON, for example from Quote or
  // JsonNumber. Call("f", {"1", "null"}, ",\"ret\":0") writes {"fn":"f","args":[1,null],"ret":0}.
  if (journal_ == nullptr) return;
  std::string line = "{\"fn\":" + JsonString(fn) + ",\"args\":[";
  for (size_t i = 0; i < args.size(); ++i) line += (i ? "," : "") + args[i];
  line += "]" + extra + "}\n";
  fputs(line.c_str(), journal_);
  // Flushing after each line keeps the journal complete up to the last call even if a plug-in then
  // crashes the process.
  fflush(journal_);
}

void Recorder::Note(const std::string& text, const std::string& extra) {
  if (journal_ == nullptr) return;
  const std::string line = "{\"host\":" + JsonString(text) + extra + "}\n";
  fputs(line.c_str(), journal_);
  fflush(journal_);
}

// The text reaches standard error even without a journal, and the run goes on.
void Recorder::Warn(const std::string& text) {
  Note(text, ",\"level\":\"warning\"");
  fprintf(stderr, "hostsim: warning: %s\n", text.c_str());
}

void Recorder::AnswersError(const std::string& text) {
  Note(text, ",\"level\":\"error\"");
  // Prompts already printed are pushed out first, so that they come before the error when both
  // streams go to the same place.
  fflush(stdout);
  fprintf(stderr, "hostsim: %s\n", text.c_str());
  exit(kExitAnswers);
}

// ---------------------------------------------------------------- the run

void Recorder::BeginCommand(const std::string& name) { Note("command", ",\"name\":" + JsonString(name)); }

// Clears what belongs to one command only. A callback kept past this point would be called by
// drags in a later command.
void Recorder::EndCommand(const std::string& name) {
  if (rubber_band_ != nullptr) {
    Note("rubber-band context removed at the end of the command");
    rubber_band_ = nullptr;
  }
  if (!script_cmd_.empty()) {
    // Only for the commands whose input the host knows can it tell that some is missing.
    const std::string text = "command script " + script_cmd_ + " was left unfinished by " + name;
    // Feed takes any other command to last until a nil, so for those an open script may well be
    // complete and only earns a note.
    if (IsKnownScriptCommand(script_cmd_)) Warn(text);
    else Note(text);
    // Without this the first script line of the next command would be taken as input to the old
    // one.
    EndScriptCommand();
  }
}

// next_answer_ is the index of the first unused answer. With 5 answers and 3 used it is 3, so the
// fourth is quoted and "more" is 5 - 3 - 1 = 1.
void Recorder::CheckAnswersUsed() {
  if (next_answer_ < answers_.size()) {
    const Answer& a = answers_[next_answer_];
    const size_t more = answers_.size() - next_answer_ - 1;
    AnswersError("answers line " + std::to_string(a.line) + " (\"" + a.source + "\")" +
                 (more ? " and " + std::to_string(more) + " more answers were" : " was") +
                 " left over when the commands had ended");
  }
}

void Recorder::EndOfRunWarnings() {
  // The map is ordered by pointer, so these warnings need not come in the order of the set ids.
  for (const auto& [ptr, info] : sets_)
    Warn("selection set " + std::to_string(info.id) + " was never freed (" +
         std::to_string(info.entities.size()) + " entities)");
  const auto outside = drawing_.Outside();
  if (!outside.empty()) {
    std::string ids;
    for (const Entity* e : outside) ids += (ids.empty() ? "" : ", ") + std::to_string(e->id);
    Warn(std::to_string(outside.size()) + " entities were created but never frozen: " + ids);
  }
}

// ---------------------------------------------------------------- commands

void Recorder::Register(const std::string& name, ads_command_fn fn) { commands_[name] = fn; }

// The exact name is tried first, so that names differing only in case stay distinct. Failing that,
// the first match in map order wins: with "Foo" and "foo" registered, "FOO" finds "Foo".
ads_command_fn Recorder::FindRegistered(const std::string& name) const {
  auto it = commands_.find(name);
  if (it != commands_.end()) return it->second;
  // Host command names are not case sensitive.
  for (const auto& [n, fn] : commands_)
    if (Upper(n) == Upper(name)) return fn;
  return nullptr;
}

// ---------------------------------------------------------------- input

const Answer* Recorder::NextAnswer(const char* fn, const char* prompt) {
  if (next_answer_ >= answers_.size()) {
    const std::string where =
        answers_.empty() ? "there are no answers" : "the answers ended at line " + std::to_string(answers_.back().line);
    // AnswersError does not return, so the index below is in range.
    AnswersError(std::string("no answer left for ") + fn + " \"" + (prompt ? prompt : "") + "\" (" + where + ")");
  }
  // The pointer leads into answers_, which is not changed after construction, so it stays valid
  // while later answers are taken.
  return &answers_[next_answer_++];
}

// Does not return. The input methods rely on this: once past it, a null result can only mean a
// cancel.
void Recorder::WrongAnswer(const Answer& a, const char* fn, const char* prompt, const char* takes) {
  AnswersError("answers line " + std::to_string(a.line) + ": " + fn + " \"" + (prompt ? prompt : "") +
               "\" cannot take \"" + a.source + "\"; it takes " + takes);
}

// The result is a malloc block for the caller to free, or null for a cancel. The kind must match
// exactly, so an int answer does not serve a double request. With deflt pointing to 5, a default
// answer gives a new block holding 5; with a null deflt the same answer is an error.
template <typename T>
T* Recorder::GetNumber(const char* fn, int kind, const char* word, const T* deflt, const char* prompt) {
  const Answer* a = NextAnswer(fn, prompt);
  T* ret = nullptr;
  const std::string takes = std::string(word) + (deflt ? ", default or cancel" : " or cancel");
  if (a->kind == kind || (a->kind == Answer::kDefault && deflt)) {
    ret = (T*)malloc(sizeof(T));
    if (ret == nullptr) abort();
    *ret = a->kind == kind ? (kind == Answer::kInt ? (T)a->integer : (T)a->real) : *deflt;
  } else if (a->kind != Answer::kCancel) {
    WrongAnswer(*a, fn, prompt, takes.c_str());
  }
  const std::string shown = ret ? JsonNumber((double)*ret) : "null";
  printf("%s %s\n", prompt ? prompt : "", ret ? shown.c_str() : "*Cancel*");
  Call(fn, {deflt ? JsonNumber((double)*deflt) : "null", Quote(prompt)}, ",\"ret\":" + shown);
  return ret;
}

int* Recorder::GetInt(const int* deflt, const char* prompt) {
  return GetNumber<int>("ads_get_int", Answer::kInt, "int N", deflt, prompt);
}

double* Recorder::GetDouble(const double* deflt, const char* prompt) {
  return GetNumber<double>("ads_get_double", Answer::kDouble, "double X", deflt, prompt);
}

// Even a default is copied, so the caller frees the result the same way whichever answer came, and
// must not expect deflt itself back.
char* Recorder::GetString(const char* deflt, const char* prompt) {
  const Answer* a = NextAnswer("ads_get_string", prompt);
  char* ret = nullptr;
  const char* takes = deflt ? "string TEXT, default or cancel" : "string TEXT or cancel";
  if (a->kind == Answer::kString) ret = CopyText(a->text);
  else if (a->kind == Answer::kDefault && deflt) ret = CopyText(deflt);
  else if (a->kind != Answer::kCancel) WrongAnswer(*a, "ads_get_string", prompt, takes);
  printf("%s %s\n", prompt ? prompt : "", ret ? ret : "*Cancel*");
  Call("ads_get_string", {Quote(deflt), Quote(prompt)}, ",\"ret\":" + Quote(ret));
  return ret;
}

char* Recorder::GetKword(const char* prompt, const std::vector<std::string>& keywords) {
  const Answer* a = NextAnswer("ads_get_kword", prompt);
  char* ret = nullptr;
  std::string list;
  for (const std::string& k : keywords) list += (list.empty() ? "" : ", ") + k;
  if (a->kind == Answer::kKword) {
    // The host takes a keyword in any case and hands back its spelling from the list.
    for (const std::string& k : keywords)
      if (Upper(k) == Upper(a->text)) ret = CopyText(k);
    // Reached with a word that matched no keyword. This ends the run rather than returning null,
    // which would look like a cancel.
    if (ret == nullptr)
      AnswersError("answers line " + std::to_string(a->line) + ": ads_get_kword \"" + (prompt ? prompt : "") +
                   "\" offers no keyword \"" + a->text + "\" (it offers " + list + ")");
  } else if (a->kind != Answer::kCancel) {
    WrongAnswer(*a, "ads_get_kword", prompt, ("kword WORD (one of " + list + ") or cancel").c_str());
  }
  printf("%s %s\n", prompt ? prompt : "", ret ? ret : "*Cancel*");
  std::vector<std::string> args{Quote(prompt)};
  for (const std::string& k : keywords) args.push_back(JsonString(k));
  Call("ads_get_kword", args, ",\"ret\":" + Quote(ret));
  return ret;
}

// Takes drags until a point or a cancel arrives. The answers drag, drag, point run the callback
// twice, return the point and journal "drags":2. The result is a malloc block of three doubles, or
// null for a cancel.
double* Recorder::GetPoint(const char* fn, const double* base, const char* prompt, bool rubber_band) {
  // Copied before any callback runs, since a callback could change the caller's array and the
  // journal must show the base as it was passed.
  const Pt base_copy = base ? Pt{base[0], base[1], base[2]} : Pt{};
  int drags = 0;
  double* ret = nullptr;
  while (true) {
    const Answer* a = NextAnswer(fn, prompt);
    // Without rubber_band a drag falls through to WrongAnswer, as no preview is there to receive
    // it.
    if (a->kind == Answer::kDrag && rubber_band) {
      ++drags;
      // The callback gets the host's own copy of the cursor point.
      double cursor[3] = {a->point[0], a->point[1], a->point[2]};
      std::string callback = rubber_band_ ? SymbolName((const void*)rubber_band_) : "";
      if (rubber_band_ && callback.empty()) callback = "(unnamed function)";
      Note("drag", ",\"point\":" + JsonPoint(cursor) + ",\"callback\":" +
                       (rubber_band_ ? JsonString(callback) : std::string("null")));
      // With no callback set the drag is still counted and noted, so the answer is used up either
      // way.
      if (rubber_band_ != nullptr) rubber_band_(cursor);
      continue;
    }
    if (a->kind == Answer::kPoint) {
      ret = (double*)malloc(3 * sizeof(double));
      if (ret == nullptr) abort();
      ret[0] = a->point[0];
      ret[1] = a->point[1];
      ret[2] = a->point[2];
    } else if (a->kind == Answer::kCancel) {
      // A cancelled rubber-band request also ends the rubber-band context.
      if (rubber_band && rubber_band_ != nullptr) {
        rubber_band_ = nullptr;
        Note("rubber-band context ended by the cancel");
      }
    } else {
      WrongAnswer(*a, fn, prompt, rubber_band ? "drag X,Y, point X,Y or cancel" : "point X,Y or cancel");
    }
    break;
  }
  if (ret) printf("%s %s,%s\n", prompt ? prompt : "", JsonNumber(ret[0]).c_str(), JsonNumber(ret[1]).c_str());
  else printf("%s *Cancel*\n", prompt ? prompt : "");
  std::string extra = ",\"ret\":" + JsonPoint(ret);
  if (rubber_band) extra += ",\"drags\":" + std::to_string(drags);
  Call(fn, {base ? JsonPoint(base_copy.data()) : "null", Quote(prompt)}, extra);
  return ret;
}

DwgObj Recorder::GetEntity(const char* prompt) {
  const Answer* a = NextAnswer("ads_get_entity", prompt);
  DwgObj ret = 0;
  if (a->kind == Answer::kEntity) {
    // Integer 0 in the answer means "entity last", whereas 0 as the return value means a cancel.
    ret = a->integer == 0 ? drawing_.Last() : (DwgObj)a->integer;
    const Entity* e = ret ? drawing_.Find(ret) : nullptr;
    // An entity that was created but not yet entered exists in drawing_, yet cannot be picked.
    if (e == nullptr || !e->in_drawing)
      AnswersError("answers line " + std::to_string(a->line) + ": ads_get_entity \"" + (prompt ? prompt : "") +
                   "\": the drawing has no entity " + (a->integer == 0 ? std::string("at all") : std::to_string(a->integer)));
  } else if (a->kind != Answer::kCancel) {
    WrongAnswer(*a, "ads_get_entity", prompt, "entity last, entity N or cancel");
  }
  printf("%s %s\n", prompt ? prompt : "", ret ? std::to_string(ret).c_str() : "*Cancel*");
  Call("ads_get_entity", {Quote(prompt)}, ",\"ret\":" + std::to_string(ret));
  return ret;
}

const char* Recorder::IconMenu(const char* layout, const char* library, const char* title) {
  const std::vector<std::string> args{Quote(layout), Quote(library), Quote(title)};
  const std::string lib = library ? library : "";
  const std::string path = Locate(lib);
  // A missing or unreadable library returns before NextAnswer, so such a call uses up no answer.
  if (path.empty()) {
    Warn("icon menu: slide library " + lib + " is neither in the working directory nor in the host directory");
    Call("ads_displ_mod_slb_icon_menu", args, ",\"ret\":null");
    return nullptr;
  }
  LibraryDirectory dir;
  std::string problem;
  if (!ReadLibraryDirectoryFile(path.c_str(), &dir, &problem)) {
    Warn("icon menu: slide library " + path + ": " + problem);
    Call("ads_displ_mod_slb_icon_menu", args, ",\"library\":" + JsonString(path) + ",\"ret\":null");
    return nullptr;
  }
  // The same names are gathered twice: quoted as JSON for the journal, and plain for the screen
  // and the error text.
  std::string members;
  std::string list;
  for (const LibraryMember& m : dir.members) {
    members += (members.empty() ? "" : ",") + JsonString(m.name);
    list += (list.empty() ? "" : ", ") + m.name;
  }
  const Answer* a = NextAnswer("ads_displ_mod_slb_icon_menu", title);
  const char* ret = nullptr;
  if (a->kind == Answer::kPick) {
    bool found = false;
    // The name must match exactly; unlike keywords, case counts here.
    for (const LibraryMember& m : dir.members) found = found || m.name == a->text;
    if (!found)
      AnswersError("answers line " + std::to_string(a->line) + ": ads_displ_mod_slb_icon_menu \"" +
                   (title ? title : "") + "\": " + path + " has no slide \"" + a->text + "\" (it has " + list + ")");
    // The result points into this member, so the caller must not free it, and the next pick may
    // overwrite it. GetString and GetKword hand out copies instead.
    icon_choice_ = a->text;
    ret = icon_choice_.c_str();
  } else if (a->kind != Answer::kCancel) {
    WrongAnswer(*a, "ads_displ_mod_slb_icon_menu", title, "pick NAME or cancel");
  }
  printf("%s [%s] %s\n", title ? title : "", list.c_str(), ret ? ret : "*Cancel*");
  Call("ads_displ_mod_slb_icon_menu", args,
       ",\"library\":" + JsonString(path) + ",\"members\":[" + members + "],\"ret\":" + Quote(ret));
  return ret;
}

// ---------------------------------------------------------------- command scripts

void Recorder::ScriptText(const char* script) {
  if (script == nullptr) return;
  std::string s = script;
  size_t start = 0;
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    if (nl == std::string::npos) nl = s.size();
    ScriptToken t;
    t.line = s.substr(start, nl - start);
    // Done before the empty test, so a blank line ending in CR LF also becomes a nil.
    if (!t.line.empty() && t.line.back() == '\r') t.line.pop_back();
    if (t.line.empty()) t.kind = ScriptToken::kNil;
    Feed(t);
    start = nl + 1;
  }
}

void Recorder::ScriptEntity(DwgObj ent) {
  ScriptToken t;
  t.kind = ScriptToken::kEntity;
  t.ent = ent;
  Feed(t);
}

void Recorder::ScriptPoint(const double* p) {
  ScriptToken t;
  t.kind = ScriptToken::kPoint;
  // With a null p the token keeps its initial value, the point 0,0,0.
  if (p) t.point = Pt{p[0], p[1], p[2]};
  Feed(t);
}

// Has the same effect as an empty line in ScriptText.
void Recorder::ScriptNil() {
  ScriptToken t;
  t.kind = ScriptToken::kNil;
  Feed(t);
}

// An empty script_cmd_ is what tells Feed that no command is running. The colour set by COLOR is
// left alone, as it outlasts the command.
void Recorder::EndScriptCommand() {
  script_cmd_.clear();
  script_stage_ = 0;
  trace_points_.clear();
  script_args_.clear();
}

// The host commands that scripts may run: COLOR, TRACE and ERASE are carried out on the
// drawing; BLOCKLIB and OFFSET, and any other command, are only journaled.
void Recorder::Feed(const ScriptToken& t) {
  // The word NIL in any case ends a command just as an empty line does.
  const bool ends = t.kind == ScriptToken::kNil || (t.kind == ScriptToken::kLine && Upper(t.line) == "NIL");
  if (script_cmd_.empty()) {
    if (t.kind == ScriptToken::kNil) return;  // an empty line at the command prompt does nothing
    if (t.kind != ScriptToken::kLine) {
      Warn("command script: an entity or point answer came with no command running");
      return;
    }
    // The whole line is the command name, so arguments must come on lines of their own: "COLOR 1"
    // would be an unknown command, not COLOR with a 1.
    script_cmd_ = Upper(t.line);
    if (!IsKnownScriptCommand(script_cmd_)) Note("command script: " + script_cmd_ + " is journaled only");
    return;
  }
  if (script_cmd_ == "COLOR") {
    // COLOR takes exactly one token and ends after it, good or bad. An entity, a point or a nil
    // counts as no colour.
    const int c = t.kind == ScriptToken::kLine ? ColorByName(t.line) : -1;
    if (c < 0) Warn("command script COLOR: no colour \"" + t.line + "\"");
    else {
      color_ = c;
      Note("COLOR: new entities take colour " + std::to_string(c));
    }
    EndScriptCommand();
  } else if (script_cmd_ == "TRACE") {
    if (ends) {
      EndScriptCommand();
      return;
    }
    // Stage 0 waits for the width, stage 1 for points. A bad width ends the command, so the lines
    // after it are read as new commands.
    if (script_stage_ == 0) {
      char* end = nullptr;
      trace_width_ = strtod(t.line.c_str(), &end);
      if (t.kind != ScriptToken::kLine || end == t.line.c_str() || *end != '\0') {
        Warn("command script TRACE: no width \"" + t.line + "\"");
        EndScriptCommand();
        return;
      }
      script_stage_ = 1;
      return;
    }
    Pt p{};
    if (t.kind == ScriptToken::kPoint) p = t.point;
    else if (t.kind != ScriptToken::kLine || !ParseScriptPoint(t.line, &p)) {
      Warn("command script TRACE: no point \"" + t.line + "\"");
      EndScriptCommand();
      return;
    }
    trace_points_.push_back(p);
    // From the second point on, each point makes one segment from the point before it: A, B, C
    // give the traces A-B and B-C.
    if (trace_points_.size() >= 2) {
      Entity& e = Make("trace", true);
      e.points = {trace_points_[trace_points_.size() - 2], p};
      e.width = trace_width_;
      // Noted only after the points and width are filled in, because the entity is written out in
      // full here.
      Note("TRACE: entity made", ",\"entity\":" + EntityToJson(e));
    }
  } else if (script_cmd_ == "ERASE") {
    if (ends) {
      EndScriptCommand();
      return;
    }
    // A token that cannot be erased only warns and ERASE stays open for more, whereas a bad token
    // ends COLOR and TRACE.
    if (t.kind == ScriptToken::kEntity) {
      if (drawing_.Erase(t.ent)) Note("ERASE: entity " + std::to_string(t.ent) + " erased");
      else Warn("command script ERASE: the drawing has no entity " + std::to_string(t.ent));
    } else {
      Warn("command script ERASE: \"" + t.line + "\" is not an entity");
    }
  } else if (script_cmd_ == "BLOCKLIB") {
    if (t.kind == ScriptToken::kLine) script_args_.push_back(t.line);
    // Ends by itself at the second line; a nil ends it earlier with what it has.
    if (ends || script_args_.size() == 2) {
      std::string args;
      for (const std::string& a : script_args_) args += " " + a;
      Note("BLOCKLIB" + args + " (browsing block libraries is journaled only)");
      EndScriptCommand();
    }
  } else if (ends) {
    // OFFSET and the commands the host does not know swallow their tokens until a nil.
    EndScriptCommand();
  }
}

// ---------------------------------------------------------------- entities

Entity& Recorder::Make(const std::string& type, bool enter) {
  // Uses the colour and layer of this moment. With enter false the entity stays outside the
  // drawing until FreezeSet enters it or FreeSet discards it.
  Entity& e = drawing_.Create(type, color_, layer_);
  if (enter) drawing_.Enter(e.id);
  return e;
}

void Recorder::RotationInit(const std::vector<int>& colors) {
  rotation_ = colors;
  rotation_index_ = 0;
  // An empty list leaves the rotation inactive, which keeps RotationGet from indexing an empty
  // vector and RotationRotate from dividing by zero.
  rotation_active_ = !colors.empty();
  if (colors.empty()) Warn("ads_rotated_colors_init: a rotation of no colours");
}

int Recorder::RotationGet() {
  if (!rotation_active_) {
    Warn("ads_rotated_colors_get: no colour rotation was started; the current colour is given");
    return color_;
  }
  // Reading does not advance, so repeated calls give the same colour until RotationRotate is
  // called.
  return rotation_[rotation_index_];
}

void Recorder::RotationRotate() {
  if (!rotation_active_) {
    Warn("ads_rotated_colors_rotate: no colour rotation was started");
    return;
  }
  // Wraps at the end: three colours give the indexes 0, 1, 2, 0.
  rotation_index_ = (rotation_index_ + 1) % rotation_.size();
}

// The index may stay as it is, since RotationInit resets it before the next use.
void Recorder::RotationFree() {
  rotation_.clear();
  rotation_active_ = false;
}

// ---------------------------------------------------------------- selection sets

SelSet* Recorder::CreateSet() {
  // The address of this block is the key into sets_, and its content is the id. Ids start at 1,
  // which leaves 0 free for SetId to mean an unknown set.
  SelSet* p = (SelSet*)malloc(sizeof(SelSet));
  if (p == nullptr) abort();
  *p = next_set_id_++;
  sets_[p] = SetInfo{*p, {}};
  return p;
}

// The lookup compares the pointer without reading through it. The vector returned lives in the map
// entry, so it stays valid until that set is freed, even if others are made meanwhile.
std::vector<int>* Recorder::FindSet(SelSet* set, const char* fn) {
  auto it = sets_.find(set);
  if (it == sets_.end()) {
    Warn(std::string(fn) + ": not a selection set of this host (never made, or freed already)");
    return nullptr;
  }
  return &it->second.entities;
}

// Unlike FindSet this gives no warning for an unknown set.
int Recorder::SetId(SelSet* set) const {
  auto it = sets_.find(set);
  return it == sets_.end() ? 0 : it->second.id;
}

std::string Recorder::SetEntitiesJson(SelSet* set) {
  std::string s = "[";
  auto it = sets_.find(set);
  if (it != sets_.end())
    for (int id : it->second.entities)
      if (const Entity* e = drawing_.Find(id)) s += (s.size() > 1 ? "," : "") + EntityToJson(*e);
  // Ids whose entity is gone are skipped, and the comma depends on the text so far rather than on
  // the index, so a skipped first id leaves no stray comma. An unknown set gives "[]".
  return s + "]";
}

void Recorder::FreezeSet(SelSet* set) {
  std::vector<int>* ents = FindSet(set, "ads_freeze_SelSet");
  if (ents == nullptr) return;
  // The set keeps its entities and still has to be freed.
  for (int id : *ents) drawing_.Enter(id);
}

void Recorder::FreeSet(SelSet* set) {
  auto it = sets_.find(set);
  if (it == sets_.end()) {
    Warn("ads_free_SelSet: not a selection set of this host (never made, or freed already)");
    return;
  }
  // A copy is needed, because erasing the entry destroys the vector. The entry goes before the
  // search for other holders, so that the set being freed does not count as one.
  const std::vector<int> ents = it->second.entities;
  sets_.erase(it);
  free(set);
  // Entities that never entered the drawing go with the last set that holds them.
  for (int id : ents) {
    bool held = false;
    for (const auto& [p, info] : sets_)
      for (int other : info.entities) held = held || other == id;
    // An entity in two sets survives the first free and is discarded at the second. in_drawing is
    // not tested here, so Discard is called for frozen entities as well.
    if (!held) drawing_.Discard(id);
  }
}

// ---------------------------------------------------------------- files and menus

std::string Recorder::Locate(const std::string& name) const {
  if (name.empty()) return "";
  // A name with a slash is taken as given; neither directory is searched for it.
  if (name.find('/') != std::string::npos) return IsRegularFile(name) ? name : "";
  if (IsRegularFile(name)) {
    char cwd[4096];
    // Made absolute, so that the path still names this file if the working directory changes. If
    // getcwd fails, the bare name is returned.
    if (getcwd(cwd, sizeof cwd) != nullptr) return std::string(cwd) + "/" + name;
    return name;
  }
  if (!settings_.host_dir.empty()) {
    const std::string p = settings_.host_dir + "/" + name;
    if (IsRegularFile(p)) return p;
  }
  return "";
}

// The caller gets a malloc copy to free, or null when the file is not found, which is journaled
// without a warning.
char* Recorder::FindToolFile(const char* name) {
  const std::string path = Locate(name ? name : "");
  char* ret = path.empty() ? nullptr : CopyText(path);
  Call("ads_fileexists_in_pwdorkvd", {Quote(name)}, ",\"ret\":" + Quote(ret));
  return ret;
}

int Recorder::SaveTool(const char* name, const char* text) {
  std::string error;
  // The null tests come first so that ReplaceFileContents gets real texts. When they fail, error
  // stays empty, and the warning below picks its own wording.
  const bool ok = name != nullptr && text != nullptr && ReplaceFileContents(name, text, &error);
  Call("ads_save_tool", {Quote(name), Quote(text)}, std::string(",\"ret\":") + (ok ? "0" : "-1"));
  if (!ok) Warn("ads_save_tool: " + (error.empty() ? std::string("no file name or no text") : error));
  return ok ? 0 : -1;
}

namespace {

// Checks a tool menu text; returns the first problem found, or an empty text.
std::string MenuProblem(const std::string& text, std::string* title, int* items) {
  std::string problem;
  auto note = [&](int line, const std::string& what) {
    if (problem.empty()) problem = "line " + std::to_string(line) + ": " + what;
  };
  if (text.find('\r') != std::string::npos) note(1, "carriage returns (lines must end with a line feed only)");
  if (!text.empty() && text.back() != '\n') note(1, "the text does not end with a line feed");
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  *items = 0;
  bool in_items = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const int n = (int)i + 1;
    // Taken from any line, whether or not it is the sixth, so that LoadTool has a title to show
    // for a badly formed menu too; the last one wins.
    if (l.rfind("#TITLE ", 0) == 0) *title = l.substr(7);
    if (!l.empty() && l[0] == '*') {
      ++*items;
      in_items = true;
      const size_t blank = l.find(' ');
      // "*Draw LINE" has its blank at 5 and passes. "* LINE" has it at 1, so the label is empty,
      // and "*Draw " has nothing after it.
      if (blank == std::string::npos || blank == 1 || blank + 1 >= l.size())
        note(n, "an item needs a label and a command (\"*Label COMMAND\")");
      continue;
    }
    if (n <= 4) {
      if (!l.empty()) note(n, "the text must begin with four empty lines");
    } else if (n == 5) {
      int x, y, w, h;
      char tail;
      // Exactly 4 means four numbers and nothing after them, since any further character would
      // fill tail and give 5. The prefix test is needed because a blank in the format also matches
      // no blank, so "#GEOMETRY10 ..." would pass.
      if (sscanf(l.c_str(), "#GEOMETRY %d %d %d %d%c", &x, &y, &w, &h, &tail) != 4 || l.rfind("#GEOMETRY ", 0) != 0)
        note(n, "expected \"#GEOMETRY X Y WIDTH HEIGHT\"");
    } else if (n == 6) {
      // Length 7 means no word follows the blank, and a further blank means more than one word.
      if (l.rfind("#TITLE ", 0) != 0 || l.size() == 7 || l.find(' ', 7) != std::string::npos)
        note(n, "expected \"#TITLE WORD\"");
    } else if (!in_items && !l.empty()) {
      note(n, "only empty lines may come before the first item");
    }
  }
  // Names the first line that is missing.
  if (lines.size() < 6) note((int)lines.size() + 1, "the text ends before its #GEOMETRY and #TITLE lines");
  return problem;
}

}  // namespace

int Recorder::LoadTool(const char* path) {
  std::string text;
  bool ok = false;
  if (path != nullptr) {
    std::ifstream in(path, std::ios::binary);
    // A directory can be opened as a stream on Linux, hence the extra test for a regular file.
    if (in && IsRegularFile(path)) {
      std::ostringstream all;
      all << in.rdbuf();
      text = all.str();
      // Copying an empty file sets the fail bit of "all", not of "in", so it counts as read and
      // MenuProblem then reports it.
      ok = !in.bad();
    }
  }
  std::string title;
  int items = 0;
  const std::string problem = ok ? MenuProblem(text, &title, &items) : "";
  Call("ads_load_tool", {Quote(path)},
       std::string(",\"ret\":") + (ok ? "0" : "-1") +
           (ok ? ",\"title\":" + JsonString(title) + ",\"items\":" + std::to_string(items) +
                     ",\"bytes\":" + std::to_string(text.size())
               : ""));
  if (!ok) {
    Warn("ads_load_tool: cannot read the tool menu file " + std::string(path ? path : "(null)"));
    return -1;
  }
  // A badly formed menu only warns: the call still returns 0, and only an unreadable file gives
  // -1.
  if (!problem.empty()) Warn("tool menu " + std::string(path) + " does not follow the format: " + problem);
  printf("Tool menu %s (%d items) from %s\n", title.c_str(), items, path);
  return 0;
}

}  // namespace hostsim
