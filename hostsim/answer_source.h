// Where the answers to a plug-in's input requests come from. The host describes each request
// (what a user would be asked), takes one answer at a time from the source, and checks it:
// a drag answer moves the cursor (the rubber-band callback runs) and the host asks again; an
// answer that does not fit goes back to the source with the reason. The answers script is
// one source; BrowserAnswers, the interactive one of hostsim serve, shows the reason on the
// page and lets the user answer again.
#pragma once

#include <string>
#include <vector>

#include "answers.h"
#include "drawing.h"

namespace hostsim {

struct InputRequest {
  std::string fn;      // the host function asking: "ads_get_int", ...
  std::string prompt;  // as the plug-in gave it (empty for none)
  // The kinds of answer it takes, in the order a message names them; cancel always.
  std::vector<Answer::Kind> takes;
  bool has_default = false;
  std::string default_text;          // the default as shown, when it has one
  std::vector<std::string> choices;  // the keywords offered, or the members of the library shown
  bool rubber_band = false;          // the cursor drags a preview (drag answers are taken)
  bool has_base = false;
  Pt base{};                         // the base point the request names, when it has one
  std::string library;               // the slide library an icon menu shows (its path)
  std::string layout;                // and the layout the plug-in asked for ("3x3")

  bool Takes(Answer::Kind kind) const;
  // "int N, default or cancel": the answers it takes, as the answers file writes them.
  std::string TakesText() const;
};

// "a, b or c": the items in order, the last after "or".
std::string ListWithOr(const std::vector<std::string>& items);

class AnswerSource {
 public:
  virtual ~AnswerSource() = default;
  // The next answer for the request.
  virtual Answer Next(const InputRequest& request) = 0;
  // The answer does not fit the request; problem says why, in words that follow the request's
  // function and quoted prompt (" cannot take ...", ": the drawing has no entity 9"). The
  // source may end the run; when it returns, the host asks again.
  virtual void Reject(const InputRequest& request, const Answer& answer, const std::string& problem) = 0;
  // A relative or polar point answer was taken as this absolute one (its source is the
  // answer in the absolute form, "point X,Y").
  virtual void Resolved(const InputRequest& request, const Answer& absolute) {
    (void)request;
    (void)absolute;
  }
  // The commands have ended.
  virtual void Finish() = 0;
};

}  // namespace hostsim
