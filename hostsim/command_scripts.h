// The host's command line: it runs the host commands (host_commands.h) with their input taken
// first from a script, then from the user. A script is the lines of ads_command with the
// answers of ads_command_ent, ads_command_pnt2d and ads_command_nil, the input lines of a
// tool-menu item, or a command line of a batch run or of hostsim serve. Each script line is
// read as the kind of input the command asks for (a point as X,Y, a number, a keyword, text);
// when the script has no more, the command asks the user through the input requests (the
// answers file, or the page), and a cancel ends it, keeping what it made. A command the host
// does not know is journaled with its input, up to an empty answer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_commands.h"
#include "korvane_c_exposed.h"
#include "requests.h"

namespace hostsim {

class CommandScripts {
 public:
  CommandScripts(Drawing& drawing, EntitySettings& settings, Journal& journal, Requests& requests,
                 double units_per_mm);

  // Each line of the text is one input; an empty line is an empty answer (Enter).
  void FeedText(const char* script);
  void FeedEntity(DwgObj ent);
  void FeedPoint(const double* p);
  void FeedNil();
  // The script has no more input: a host command still waiting takes the rest from the user
  // until it ends.
  void Finish();
  // A plug-in's command starts; when it has returned, its scripts have no more input.
  void BeginPluginCommand() { in_plugin_ = true; }
  void EndPluginCommand() {
    in_plugin_ = false;
    Finish();
  }
  // Whether a plug-in's command runs.
  bool InPluginCommand() const { return in_plugin_; }
  // What the host commands work on.
  HostContext& context() { return context_; }
  // Runs a command line from the user: the script, then the user.
  void RunScript(const std::string& script);
  // Runs a plug-in's command that an executed text names (TXTEXEC); false when no plug-in
  // has it. Set by the run that knows the plug-ins.
  void SetPluginRunner(std::function<bool(const std::string& name)> run) { run_plugin_ = std::move(run); }
  // Shows what a host command's rubber band draws (a host that draws previews).
  void SetPreview(std::function<void(const Entity& e)> show) { context_.show = std::move(show); }

 private:
  struct Token {
    enum Kind { kLine, kEntity, kPoint, kNil } kind = kLine;
    std::string line;
    DwgObj ent = 0;
    Pt point{};
  };
  void Feed(const Token& t);
  void Start(const std::string& name);
  // Gives the running command one value; ends it when it is done.
  void Give(const HostValue& v);
  void EndCurrent();
  // A script token as the input the command asks for; false with the reason when it is not.
  bool FromToken(const Token& t, const HostInput& in, HostValue* v, std::string* problem) const;
  void EndUnknown();
  void RunExecuted();

  HostContext context_;
  Journal& journal_;
  Requests& requests_;
  std::unique_ptr<HostCommand> current_;
  // A command the host does not know, and its input so far.
  std::string unknown_;
  std::vector<std::string> unknown_input_;
  // Command lines that executed texts handed on, run once the command that handed them ends.
  std::vector<std::string> executed_;
  int executing_depth_ = 0;
  bool in_plugin_ = false;
  std::function<bool(const std::string&)> run_plugin_;
};

}  // namespace hostsim
