#include "browser_answers.h"

#include <sstream>
#include <vector>

#include "blockdrawing.h"
#include "fileio.h"
#include "libformat.h"
#include "libreader.h"
#include "protocol.h"
#include "slide.h"
#include "slidesvg.h"

namespace hostsim {

namespace {

const char* KindWord(Answer::Kind kind) {
  switch (kind) {
    case Answer::kPoint: return "point";
    case Answer::kDrag: return "drag";
    case Answer::kInt: return "int";
    case Answer::kDouble: return "double";
    case Answer::kString: return "string";
    case Answer::kKword: return "kword";
    case Answer::kEntity: return "entity";
    case Answer::kPick: return "pick";
    case Answer::kDefault: return "default";
    case Answer::kCancel: return "cancel";
  }
  return "?";
}

// The slides of an icon menu's library, or the blocks of a block library (BLOCKLIB), each
// drawn as the contact sheet of slbtool draws it; a member that cannot be read has no picture.
Json LibrarySlides(const std::string& path) {
  Json slides = Json::array();
  LibraryDirectory dir;
  std::string problem;
  FdGuard fd(OpenRegularFile(path, &problem));
  if (!fd.valid() || !ReadLibraryDirectory(fd.get(), &dir, &problem)) return slides;
  for (const LibraryMember& m : dir.members) {
    Json cell = {{"name", JsonText(m.name)}, {"svg", nullptr}};
    std::vector<unsigned char> bytes((size_t)m.length);
    Slide slide;
    BlockDrawing block;
    bool unreadable = false;
    if (PreadFully(fd.get(), bytes.data(), bytes.size(), m.offset) == (ssize_t)bytes.size() &&
        HasSlideId(bytes.data(), bytes.size()) && ParseSlide(bytes.data(), bytes.size(), &slide, &problem))
      cell["svg"] = RenderSlideSvg(slide);
    else if (HasBlockTag(bytes.data(), bytes.size()) && ReadBlockDrawing(fd.get(), m, &block, &problem, &unreadable))
      cell["svg"] = BlockSvg(block);
    slides.push_back(std::move(cell));
  }
  return slides;
}

// A request as the page shows it: the function, prompt, default, the kinds of answer it takes,
// keywords, rubber band and base point; an icon menu adds its slides drawn as SVG.
Json DescribeRequest(const InputRequest& r) {
  Json takes = Json::array();
  for (Answer::Kind k : r.takes) takes.push_back(KindWord(k));
  Json choices = Json::array();
  for (const std::string& c : r.choices) choices.push_back(JsonText(c));
  Json d = {{"fn", r.fn},
            {"prompt", JsonText(r.prompt)},
            {"takes", takes},
            {"default", r.has_default ? JsonText(r.default_text) : Json(nullptr)},
            {"choices", choices},
            {"rubber_band", r.rubber_band},
            {"base", r.has_base ? JsonPoint(r.base.data()) : Json(nullptr)}};
  if (!r.library.empty()) {
    d["library"] = JsonText(r.library);
    d["layout"] = JsonText(r.layout);
    d["slides"] = LibrarySlides(r.library);
  }
  return d;
}

// What an answer of a kind is, as the page asks for it.
const char* PageKind(Answer::Kind kind) {
  switch (kind) {
    case Answer::kPoint:
    case Answer::kDrag: return "a point";
    case Answer::kInt: return "a whole number";
    case Answer::kDouble: return "a number";
    case Answer::kString: return "a text";
    case Answer::kKword: return "a keyword";
    case Answer::kEntity: return "an entity";
    case Answer::kPick: return "a name from the list";
    case Answer::kDefault: return "the default";
    case Answer::kCancel: return "a cancel";
  }
  return "?";
}

// What the request takes, as the page asks for it: its kinds but the cursor moves and cancel.
std::string PageTakes(const InputRequest& r) {
  std::vector<std::string> kinds;
  for (Answer::Kind k : r.takes)
    if (k != Answer::kDrag && k != Answer::kCancel) kinds.push_back(PageKind(k));
  return kinds.empty() ? "no answer" : ListWithOr(kinds);
}

// Why a line the page sent cannot be read as an answer, in the page's words: what was typed
// (the line without its answer word) and what the request takes.
std::string UnreadableInPageWords(const InputRequest& r, const std::string& line) {
  const size_t blank = line.find(' ');
  const std::string word = line.substr(0, blank);
  const std::string typed = blank == std::string::npos ? "" : line.substr(blank + 1);
  std::string what;
  if (word == "int") what = "a whole number from -2147483648 to 2147483647";
  else if (word == "double") what = "a finite number";
  else if (word == "point" || word == "drag") what = "a point x,y of finite numbers";
  else if (word == "entity") what = "an entity number";
  if (what.empty() || typed.empty()) return "Not taken: this request takes " + PageTakes(r) + ".";
  return "Not taken: \"" + typed + "\" is not " + what + ".";
}

// Why the host refused an answer, in the page's words. problem is in the host's words, which
// follow the request's function and prompt (" cannot take ...", ": the drawing has no entity
// 9").
std::string RefusalInPageWords(const InputRequest& r, const Answer& a, const std::string& problem) {
  if (!r.Takes(a.kind)) return std::string("Not taken: this request takes ") + PageTakes(r) + ", not " + PageKind(a.kind) + ".";
  if (a.kind == Answer::kKword) return "Not taken: \"" + a.text + "\" is not offered here; it offers " + ListWithOr(r.choices) + ".";
  if (a.kind == Answer::kPick) return "Not taken: the list has no \"" + a.text + "\".";
  std::string reason = problem;
  while (!reason.empty() && (reason[0] == ':' || reason[0] == ' ')) reason.erase(0, 1);
  return "Not taken: " + reason + ".";
}

}  // namespace

Answer BrowserAnswers::Next(const InputRequest& request) {
  for (;;) {
    sync_();
    Json ask = {{protocol::kKind, protocol::to_server::kAsk}};
    if (again_) ask["again"] = true;
    else ask["request"] = DescribeRequest(request);
    if (request.rubber_band) ask["preview"] = host_.preview.Take();
    again_ = false;
    if (!channel_.Send(ask)) exit(kExitOk);  // the server is gone: so is the session
    for (;;) {
      Json message;
      if (!channel_.Receive(&message)) exit(kExitOk);
      if (message.value(protocol::kKind, "") != protocol::to_child::kAnswer) {
        control_(message);
        continue;
      }
      std::istringstream line(message.value("line", ""));
      std::vector<Answer> answers;
      std::string error;
      if (!ParseAnswers(line, &answers, &error) || answers.size() != 1) {
        channel_.Send({{protocol::kKind, protocol::to_server::kReject},
                       {"problem", JsonText(error.empty() ? "not one answer" : error)},
                       {"shown", JsonText(UnreadableInPageWords(request, message.value("line", "")))}});
        again_ = true;
        break;
      }
      Answer a = answers[0];
      a.line = ++answered_;
      again_ = a.kind == Answer::kDrag;
      return a;
    }
  }
}

void BrowserAnswers::Reject(const InputRequest& request, const Answer& answer, const std::string& problem) {
  channel_.Send({{protocol::kKind, protocol::to_server::kReject},
                 {"problem", JsonText(request.fn + " \"" + request.prompt + "\"" + problem)},
                 {"shown", JsonText(RefusalInPageWords(request, answer, problem))}});
  again_ = true;
}

void BrowserAnswers::Resolved(const InputRequest&, const Answer& absolute) {
  channel_.Send({{protocol::kKind, protocol::to_server::kResolved}, {"line", JsonText(absolute.source)}});
}

}  // namespace hostsim
