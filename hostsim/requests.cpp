/*
 * Carries a question from a plug-in call or a host command to the answer source and turns the
 * reply into the value the caller wants. Each getter builds an InputRequest with the kinds of
 * answer it accepts and passes it to Ask, which loops over cursor moves and refusals until an
 * answer fits; the getter then prints, journals and returns the result. The getters share the last
 * point, which Ask moves on, and two rubber-band callbacks, between which Drag chooses. SetSource
 * must come before the first question, and EndCommand belongs after each plug-in command.
 */
#include "requests.h"

#include <cstdio>

#include "json.h"
#include "libreader.h"
#include "plugin_values.h"
#include "text.h"
#include "textescape.h"
#include "tool_menus.h"

namespace hostsim {

namespace {

// A null prompt becomes an empty one here, so the request's text can be joined into messages
// without a test.
InputRequest NewRequest(const char* fn, const char* prompt, std::vector<Answer::Kind> takes) {
  InputRequest r;
  r.fn = fn;
  r.prompt = prompt ? prompt : "";
  r.takes = std::move(takes);
  return r;
}

// The kinds that a request of one kind with an optional default takes.
std::vector<Answer::Kind> TakesWithDefault(Answer::Kind kind, bool has_default) {
  // Leaving kDefault out when there is no default makes Ask refuse such an answer, so the getters
  // may use deflt without a null test once they receive kDefault.
  if (has_default) return {kind, Answer::kDefault, Answer::kCancel};
  return {kind, Answer::kCancel};
}

std::string CommaList(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& item : items) s += (s.empty() ? "" : ", ") + item;
  return s;
}

// A text of the plug-in, the answers or a library as the user sees it: its control bytes
// escaped, so that none can act on the terminal.
std::string Shown(const char* text) { return EscapeControlBytes(text ? text : ""); }
std::string Shown(const std::string& text) { return EscapeControlBytes(text); }

}  // namespace

// The tests run in a fixed order: the kind, then a relative or polar point made absolute, then the
// request's own check, which therefore sees absolute points only. An empty problem means that the
// answer fits. Only a fitting answer leaves the loop, so after a refusal the source must offer
// another one or end the run, as ScriptAnswers does.
Answer Requests::Ask(const InputRequest& request, const Check& check, int* drags) {
  for (;;) {
    Answer a = source_->Next(request);
    // A drag is used up here, before the kind test, and never reaches the caller. Without a rubber
    // band it goes on to the kind test like any other answer.
    if (a.kind == Answer::kDrag && request.rubber_band) {
      if (drags) ++*drags;
      Drag(a.point);
      continue;
    }
    std::string problem;
    // Kept as it came, because resolving overwrites the point in a, while Reject and the journal
    // need what was really given.
    const Answer given = a;
    if (!request.Takes(a.kind)) {
      // The problem continues a sentence that the source starts with the function and the prompt,
      // hence the leading blank or colon in these texts.
      problem = " cannot take \"" + QuotedAnswer(a.source) + "\"; it takes " + request.TakesText();
    } else if (a.kind == Answer::kPoint && a.form != PointForm::kAbsolute) {
      if (Resolve(given, &a.point, &problem)) a.form = PointForm::kAbsolute;
      else problem = ": \"" + QuotedAnswer(a.source) + "\": " + problem;
    }
    // A cancel or a default carries no value of its own to check, so the callbacks need not handle
    // either.
    if (problem.empty() && check && a.kind != Answer::kCancel && a.kind != Answer::kDefault) problem = check(a);
    if (problem.empty()) {
      if (a.kind == Answer::kPoint) {
        // This must come before last_point_ moves, since Resolved journals it as the starting
        // point. With the last point at 10,5, a relative 3,4 gives 13,9, is journaled as coming
        // from 10,5, and only then does 13,9 become the last point.
        if (given.form != PointForm::kAbsolute) Resolved(request, given, &a);
        last_point_ = a.point;
      }
      return a;
    }
    source_->Reject(request, given, problem);
  }
}

bool Requests::Resolve(const Answer& a, Pt* point, std::string* problem) const {
  return ResolvePoint(a, last_point_, point, problem);
}

// A relative or polar point, resolved: journaled with what was given, and handed back to the
// source as the absolute answer, which a session records so that its replay needs no last
// point.
void Requests::Resolved(const InputRequest& request, const Answer& given, Answer* a) {
  // A zero z is left out: 13,9,0 is written as "point 13,9", but 13,9,2 as "point 13,9,2".
  a->source = "point " + FormatNumber(a->point[0]) + "," + FormatNumber(a->point[1]);
  if (a->point[2] != 0) a->source += "," + FormatNumber(a->point[2]);
  journal_.Note("point resolved", {{"given", JsonText(given.source)},
                                   {"from", JsonPoint(last_point_.data())},
                                   {"point", JsonPoint(a->point.data())}});
  source_->Resolved(request, *a);
}

// A host command's callback takes precedence: while it is set, the plug-in's rubber-band callback
// is not called even if one is installed. With neither set, the move is only journaled.
void Requests::Drag(const Pt& point) {
  if (host_drag_) {
    // A host command's rubber band.
    journal_.Note("drag", {{"point", JValue::Point(point.data())}, {"callback", "host command"}});
    host_drag_(point);
    return;
  }
  // The callback gets the host's own copy of the cursor point.
  double cursor[3] = {point[0], point[1], point[2]};
  // Journaled before the call, so the entry shows the point as it was handed over, whatever the
  // callback writes into its copy, and stands ahead of entries the callback causes.
  journal_.Note("drag", {{"point", JValue::Point(cursor)}, {"callback", JValue::Function((const void*)rubber_band_)}});
  if (rubber_band_ != nullptr) rubber_band_(cursor);
}

// Shared by GetInt and GetDouble; kind must match T, because it decides whether the integer or the
// real field of the answer is read. A cancel returns null, and an accepted default returns a new
// copy, not the caller's pointer.
template <typename T>
T* Requests::GetNumber(const char* fn, Answer::Kind kind, const T* deflt, const char* prompt) {
  InputRequest request = NewRequest(fn, prompt, TakesWithDefault(kind, deflt != nullptr));
  if (deflt) {
    request.has_default = true;
    request.default_text = FormatNumber((double)*deflt);
  }
  const Answer a = Ask(request);
  T* ret = nullptr;
  if (a.kind == kind) ret = NewValue<T>(kind == Answer::kInt ? (T)a.integer : (T)a.real);
  else if (a.kind == Answer::kDefault) ret = NewValue<T>(*deflt);
  printf("%s %s\n", Shown(prompt).c_str(), ret ? FormatNumber((double)*ret).c_str() : "*Cancel*");
  journal_.Call(fn, {deflt ? JValue::Number((double)*deflt) : JValue(nullptr), JValue(prompt)},
                {{"ret", ret ? JValue::Number((double)*ret) : JValue(nullptr)}});
  return ret;
}

int* Requests::GetInt(const int* deflt, const char* prompt) {
  return GetNumber<int>("ads_get_int", Answer::kInt, deflt, prompt);
}

double* Requests::GetDouble(const double* deflt, const char* prompt) {
  return GetNumber<double>("ads_get_double", Answer::kDouble, deflt, prompt);
}

// An empty text given as a string answer is still a string; the default is used only for a
// kDefault answer. Null means cancel.
char* Requests::GetString(const char* deflt, const char* prompt) {
  InputRequest request =
      NewRequest("ads_get_string", prompt, TakesWithDefault(Answer::kString, deflt != nullptr));
  if (deflt) {
    request.has_default = true;
    request.default_text = deflt;
  }
  const Answer a = Ask(request);
  char* ret = nullptr;
  if (a.kind == Answer::kString) ret = NewText(a.text);
  else if (a.kind == Answer::kDefault) ret = NewText(deflt);
  printf("%s %s\n", Shown(prompt).c_str(), ret ? Shown(ret).c_str() : "*Cancel*");
  journal_.Call("ads_get_string", {JValue(deflt), JValue(prompt)}, {{"ret", JValue(ret)}});
  return ret;
}

char* Requests::GetKword(const char* prompt, const std::vector<std::string>& keywords) {
  InputRequest request = NewRequest("ads_get_kword", prompt, {Answer::kKword, Answer::kCancel});
  request.choices = keywords;
  // The host takes a keyword in any case and hands back its spelling from the list.
  auto offered = [&](const Answer& answer) -> const std::string* {
    // Points into the caller's list, which outlives the request. The search does not stop at the
    // first match, so of two entries that differ only in case the later one is returned.
    const std::string* found = nullptr;
    for (const std::string& k : keywords)
      if (SameIgnoringCase(k, answer.text)) found = &k;
    return found;
  };
  const Answer a = Ask(request, [&](const Answer& answer) -> std::string {
    if (offered(answer)) return "";
    return " offers no keyword \"" + answer.text + "\" (it offers " + CommaList(keywords) + ")";
  });
  // The dereference holds because Ask lets a keyword through only when offered found it. With
  // "Yes" in the list, the answer "yes" returns "Yes".
  char* ret = a.kind == Answer::kKword ? NewText(*offered(a)) : nullptr;
  printf("%s %s\n", Shown(prompt).c_str(), ret ? Shown(ret).c_str() : "*Cancel*");
  std::vector<Json> args{JsonText(prompt)};
  for (const std::string& k : keywords) args.push_back(JsonText(k));
  journal_.Call("ads_get_kword", args, {{"ret", JsonText(ret)}});
  return ret;
}

// fn is the name to journal and show, so one body serves several host functions. The result is
// null on a cancel; otherwise it is a new point, already absolute.
double* Requests::GetPoint(const char* fn, const double* base, const char* prompt, bool rubber_band) {
  std::vector<Answer::Kind> takes{Answer::kPoint, Answer::kCancel};
  if (rubber_band) takes.insert(takes.begin(), Answer::kDrag);
  InputRequest request = NewRequest(fn, prompt, takes);
  request.rubber_band = rubber_band;
  request.has_base = base != nullptr;
  // Copied before asking, so the journal entry below shows the base as it was at the call, even if
  // a callback changes the caller's array during the drags.
  if (base) request.base = Pt{base[0], base[1], base[2]};
  int drags = 0;
  const Answer a = Ask(request, nullptr, &drags);
  double* ret = nullptr;
  if (a.kind == Answer::kPoint) {
    // Past this test the answer can only be a cancel, as Ask keeps drags to itself. After a point
    // the context stays installed until it is replaced or EndCommand removes it.
    ret = NewPoint(a.point);
  } else if (rubber_band && rubber_band_ != nullptr) {
    // A cancelled rubber-band request also ends the rubber-band context.
    rubber_band_ = nullptr;
    journal_.Note("rubber-band context ended by the cancel");
  }
  if (ret) printf("%s %s,%s\n", Shown(prompt).c_str(), FormatNumber(ret[0]).c_str(), FormatNumber(ret[1]).c_str());
  else printf("%s *Cancel*\n", Shown(prompt).c_str());
  const JValue asked_base = request.has_base ? JValue::Point(request.base.data()) : JValue(nullptr);
  if (rubber_band) journal_.Call(fn, {asked_base, JValue(prompt)}, {{"ret", JValue::Point(ret)}, {"drags", drags}});
  else journal_.Call(fn, {asked_base, JValue(prompt)}, {{"ret", JValue::Point(ret)}});
  return ret;
}

DwgObj Requests::GetEntity(const char* prompt) {
  const InputRequest request = NewRequest("ads_get_entity", prompt, {Answer::kEntity, Answer::kCancel});
  // Entity 0 stands for the last entity: if that is 7, the answer 0 returns 7. The check and the
  // result both use this rule, so they agree on the entity.
  auto chosen = [&](const Answer& a) { return a.integer == 0 ? drawing_.Last() : (DwgObj)a.integer; };
  const Answer a = Ask(request, [&](const Answer& answer) -> std::string {
    const DwgObj id = chosen(answer);
    const Entity* e = id ? drawing_.Find(id) : nullptr;
    // Being known to the drawing is not enough: an entity that has not been entered yet is refused
    // as if it did not exist.
    if (e != nullptr && e->in_drawing) return "";
    return ": the drawing has no entity " +
           (answer.integer == 0 ? std::string("at all") : std::to_string(answer.integer));
  });
  const DwgObj ret = a.kind == Answer::kEntity ? chosen(a) : 0;
  printf("%s %s\n", Shown(prompt).c_str(), ret ? std::to_string(ret).c_str() : "*Cancel*");
  journal_.Call("ads_get_entity", {JValue(prompt)}, {{"ret", ret}});
  return ret;
}

// Null has three causes: the library is not found, its directory cannot be read, or the user
// cancels. The first two warn and return before anything is asked, so they use up no answer.
const char* Requests::IconMenu(const char* layout, const char* library, const char* title) {
  const char* fn = "ads_displ_mod_slb_icon_menu";
  const std::vector<Json> args{JsonText(layout), JsonText(library), JsonText(title)};
  const std::string lib = library ? library : "";
  const std::string path = LocateHostFile(lib, host_dir_);
  if (path.empty()) {
    journal_.Warn("icon menu: slide library " + lib +
                  " is neither in the working directory nor in the host directory");
    journal_.Call(fn, args, {{"ret", nullptr}});
    return nullptr;
  }
  LibraryDirectory dir;
  std::string problem;
  if (!ReadLibraryDirectoryFile(path.c_str(), &dir, &problem)) {
    journal_.Warn("icon menu: slide library " + path + ": " + problem);
    journal_.Call(fn, args, {{"library", JsonText(path)}, {"ret", nullptr}});
    return nullptr;
  }
  InputRequest request = NewRequest(fn, title, {Answer::kPick, Answer::kCancel});
  request.library = path;
  request.layout = layout ? layout : "";
  for (const LibraryMember& m : dir.members) request.choices.push_back(m.name);
  const std::string list = CommaList(request.choices);
  const Answer a = Ask(request, [&](const Answer& answer) -> std::string {
    // Slide names must match exactly, case included, unlike the keywords of GetKword.
    for (const std::string& name : request.choices)
      if (name == answer.text) return "";
    return ": " + path + " has no slide \"" + answer.text + "\" (it has " + list + ")";
  });
  const char* ret = nullptr;
  if (a.kind == Answer::kPick) {
    // The returned pointer refers to this member, so it stays good only until the next pick
    // replaces the text. A cancel leaves the earlier choice untouched.
    icon_choice_ = a.text;
    ret = icon_choice_.c_str();
  }
  printf("%s [%s] %s\n", Shown(title).c_str(), Shown(list).c_str(), ret ? Shown(ret).c_str() : "*Cancel*");
  Json members = Json::array();
  for (const std::string& name : request.choices) members.push_back(JsonText(name));
  journal_.Call(fn, args, {{"library", JsonText(path)}, {"members", members}, {"ret", JsonText(ret)}});
  return ret;
}

// Translates a HostInput into an InputRequest, asks, and translates the answer back. The lambda
// value does the second translation twice: inside the check, to judge the answer, and again on the
// accepted one.
HostValue Requests::AskHost(const std::string& command, const HostInput& in) {
  std::vector<Answer::Kind> takes;
  switch (in.kind) {
    case HostInput::kPoint: takes = {Answer::kPoint}; break;
    // A whole number is accepted too and is widened to double in value, so the command sees one
    // number kind.
    case HostInput::kNumber: takes = {Answer::kDouble, Answer::kInt}; break;
    case HostInput::kText: takes = {Answer::kString}; break;
    case HostInput::kKeyword: takes = {Answer::kKword}; break;
    case HostInput::kEntity: takes = {Answer::kEntity}; break;
    case HostInput::kMember: takes = {Answer::kPick}; break;
  }
  if (in.drag) takes.insert(takes.begin(), Answer::kDrag);
  if (in.enter) takes.push_back(Answer::kDefault);
  takes.push_back(Answer::kCancel);
  InputRequest request = NewRequest(command.c_str(), in.prompt.c_str(), takes);
  request.rubber_band = (bool)in.drag;
  request.has_default = in.enter;
  request.default_text = in.enter_text;
  request.choices = in.keywords;
  request.has_base = in.has_base;
  request.base = in.base;
  request.library = in.library;
  // The answer as the value the command takes.
  auto value = [&](const Answer& a) {
    HostValue v;
    v.typed = true;
    switch (a.kind) {
      case Answer::kPoint: v.kind = HostValue::kPoint; v.point = a.point; break;
      case Answer::kInt: v.kind = HostValue::kNumber; v.number = (double)a.integer; break;
      case Answer::kDouble: v.kind = HostValue::kNumber; v.number = a.real; break;
      case Answer::kString: v.kind = HostValue::kText; v.text = a.text; break;
      case Answer::kKword:
      case Answer::kPick:
        v.kind = HostValue::kText;
        // An unmatched name leaves v.text empty, which the check below reads as "not offered". A
        // match takes the spelling of the list, and case is ignored for picks as well as keywords.
        for (const std::string& k : in.keywords)
          if (SameIgnoringCase(k, a.text)) v.text = k;
        break;
      case Answer::kEntity:
        v.kind = HostValue::kEntity;
        v.entity = a.integer == 0 ? drawing_.Last() : (int)a.integer;
        break;
      // Enter brings no default value with it; enter_text serves only for display, and the command
      // has to act on kEnter itself.
      case Answer::kDefault: v.kind = HostValue::kEnter; break;
      case Answer::kCancel:
      // Ask does not return a drag, so that label only completes the switch.
      case Answer::kDrag: v.kind = HostValue::kCancel; break;
    }
    return v;
  };
  // Set only for the length of this question. Were it left set afterwards, the drags of a later
  // ads_get_point request would go to this command instead of to the plug-in's callback.
  host_drag_ = in.drag;
  const Answer a = Ask(request, [&](const Answer& answer) -> std::string {
    const HostValue v = value(answer);
    if (answer.kind == Answer::kKword && v.text.empty())
      return " offers no keyword \"" + answer.text + "\" (it offers " + CommaList(in.keywords) + ")";
    if (answer.kind == Answer::kPick && v.text.empty())
      return ": " + in.library + " has no block \"" + answer.text + "\" (it has " + CommaList(in.keywords) + ")";
    if (answer.kind == Answer::kEntity) {
      const Entity* e = v.entity ? drawing_.Find(v.entity) : nullptr;
      if (e == nullptr || !e->in_drawing)
        return ": the drawing has no entity " +
               (answer.integer == 0 ? std::string("at all") : std::to_string(answer.integer));
    }
    // The command's own check runs last, so it sees only keywords and picks from the list and
    // entities that are in the drawing.
    if (in.check) {
      const std::string problem = in.check(v);
      if (!problem.empty()) return ": " + problem;
    }
    return "";
  });
  host_drag_ = nullptr;
  const HostValue v = value(a);
  std::string shown;
  switch (v.kind) {
    case HostValue::kEnter: shown = "(Enter: " + in.enter_text + ")"; break;
    case HostValue::kCancel: shown = "*Cancel*"; break;
    case HostValue::kPoint: shown = FormatNumber(v.point[0]) + "," + FormatNumber(v.point[1]); break;
    case HostValue::kNumber: shown = FormatNumber(v.number); break;
    case HostValue::kText: shown = Shown(v.text); break;
    case HostValue::kEntity: shown = std::to_string(v.entity); break;
  }
  printf("%s %s\n", Shown(in.prompt).c_str(), shown.c_str());
  journal_.Note("input", {{"command", JsonText(command)}, {"prompt", JsonText(in.prompt)},
                          {"answer", JsonText(a.source)}});
  return v;
}

// The note is written only when a context was really left behind, so ordinary commands add nothing
// to the journal.
void Requests::EndCommand() {
  if (rubber_band_ == nullptr) return;
  journal_.Note("rubber-band context removed at the end of the command");
  rubber_band_ = nullptr;
}

}  // namespace hostsim
