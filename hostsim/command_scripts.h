// Host command scripts: the lines of ads_command and the answers of ads_command_ent,
// ads_command_pnt2d and ads_command_nil feed the host's command line. COLOR, TRACE and ERASE
// are carried out on the drawing; BLOCKLIB, OFFSET and any other command are only journaled.
#pragma once

#include <string>
#include <vector>

#include "drawing.h"
#include "entity_settings.h"
#include "journal.h"
#include "korvane_c_exposed.h"

namespace hostsim {

class CommandScripts {
 public:
  CommandScripts(Drawing& drawing, EntitySettings& settings, Journal& journal)
      : drawing_(drawing), settings_(settings), journal_(journal) {}

  // Each line of the text is one answer; an empty line is an empty answer.
  void FeedText(const char* script);
  void FeedEntity(DwgObj ent);
  void FeedPoint(const double* p);
  void FeedNil();
  // The plug-in's command `name` has returned: a host command still waiting for input is
  // dropped (with a warning for the commands whose input the host knows).
  void EndCommand(const std::string& name);

 private:
  struct Token {
    enum Kind { kLine, kEntity, kPoint, kNil } kind = kLine;
    std::string line;
    DwgObj ent = 0;
    Pt point{};
  };
  void Feed(const Token& t);
  void FeedTrace(const Token& t, bool ends);
  void FeedErase(const Token& t, bool ends);
  void Reset();

  Drawing& drawing_;
  EntitySettings& settings_;
  Journal& journal_;
  // The host command that a script is feeding, and what it has taken so far.
  std::string command_;
  bool trace_has_width_ = false;
  double trace_width_ = 0;
  std::vector<Pt> trace_points_;
  std::vector<std::string> blocklib_args_;
};

}  // namespace hostsim
