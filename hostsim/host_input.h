// One input of a host command: what the command asks for next, and the value it gets. The
// value comes from a script line or token, or from the user through the input requests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "drawing.h"

namespace hostsim {

struct HostValue {
  // kEnter: an empty answer (an empty script line, Nil, ads_command_nil, the answer default).
  enum Kind { kEnter, kCancel, kPoint, kNumber, kText, kEntity } kind = kEnter;
  Pt point{};
  double number = 0;
  std::string text;  // kText; and the keyword or member chosen, in its spelling from the list
  int entity = 0;
  bool typed = false;  // the user gave it (not a script)
};

struct HostInput {
  // kMember: a member of the block library `library`, one of `keywords` (answered "pick NAME").
  enum Kind { kPoint, kNumber, kText, kKeyword, kEntity, kMember } kind = kPoint;
  std::string prompt;
  std::vector<std::string> keywords;  // kKeyword: the ones offered; kMember: the members
  std::string library;                // kMember: the library's path
  bool enter = false;                 // Enter is taken (it ends a list, or takes the default)
  std::string enter_text;             // what Enter does, as shown ("1", "end")
  bool has_base = false;              // a point asked relative to a base point
  Pt base{};
  // Why a value of the right kind still does not fit ("no colour PINK"); empty when it fits.
  std::function<std::string(const HostValue&)> check;
  // A point asked under a rubber band: called with the cursor at each move, to show what the
  // point would make.
  std::function<void(const Pt& cursor)> drag;
};

}  // namespace hostsim
