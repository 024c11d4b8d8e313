// The child of a browser session: loads the plug-ins into a host of its own, and runs the
// commands the server sends with the browser as the source of answers. It is hostsim itself,
// started again, so that a plug-in that crashes or exits takes only the session down.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser_answers.h"
#include "channel.h"
#include "drawing_formats.h"
#include "fileio.h"
#include "host_commands.h"
#include "host.h"
#include "open_drawing.h"
#include "plugin_symbols.h"
#include "plugins.h"
#include "protocol.h"
#include "script_answers.h"
#include "serve.h"

namespace hostsim {

namespace to_child = protocol::to_child;
namespace to_server = protocol::to_server;
using protocol::kKind;

namespace {

// The descriptor of the pipe to the server in the child.
constexpr int kChannelFd = 3;

// A tool menu as the page shows it: title and items, each with its command and input lines.
Json MenuJson(const std::string& path, const ToolMenu& menu) {
  Json items = Json::array();
  for (const ToolMenuItem& item : menu.items) {
    Json input = Json::array();
    for (const std::string& line : item.input) input.push_back(JsonText(line));
    items.push_back({{"label", JsonText(item.label)}, {"command", JsonText(item.command)}, {"input", input}});
  }
  return {{"path", JsonText(path)}, {"title", JsonText(menu.title)}, {"items", items}};
}

// The colour of every colour number, as the drawing files show it.
Json ColorTable() {
  Json colors = Json::array();
  for (int c = 0; c < 256; ++c) colors.push_back(ColorRgb(c));
  return colors;
}

class Child {
 public:
  Child() : channel_(kChannelFd) {}
  int Run();

 private:
  // Sends what changed in the drawing since the last call; false when nothing did.
  bool SendDrawingChanges();
  // Sends the colour and layer of new entities when they changed since the last call.
  void SendSettings();
  // A message that is not an answer: an export, the end of the session.
  void Control(const Json& message);
  void RunCommand(const std::string& name);
  void RunScript(const std::string& label, const std::string& script);
  void Export(const Json& message);
  [[noreturn]] void Quit();

  Channel channel_;
  HostState* host_ = nullptr;
  std::vector<Plugin> plugins_;
  bool running_ = false;
  int sent_color_ = -1, sent_layer_ = -1;
};

void Child::SendSettings() {
  const int color = host_->entity_settings.color(), layer = host_->entity_settings.layer();
  if (color == sent_color_ && layer == sent_layer_) return;
  sent_color_ = color;
  sent_layer_ = layer;
  channel_.Send({{kKind, to_server::kSettings}, {"color", color}, {"layer", layer}});
}

bool Child::SendDrawingChanges() {
  Drawing::Changes c = host_->drawing.TakeChanges();
  if (c.changed.empty() && c.erased.empty() && c.blocks.empty()) return false;
  Json changed = Json::array();
  for (int id : c.changed)
    if (const Entity* e = host_->drawing.Find(id)) changed.push_back(EntityJson(*e));
  Json m = {{kKind, to_server::kDrawing}, {"changed", std::move(changed)}, {"erased", c.erased}};
  // The definitions go before the inserts that draw them are shown.
  if (!c.blocks.empty()) {
    Json blocks = Json::object();
    for (const std::string& name : c.blocks)
      if (const BlockDef* b = host_->drawing.FindBlock(name)) blocks[JsonText(name).get<std::string>()] = BlockJson(*b);
    m["blocks"] = std::move(blocks);
  }
  channel_.Send(m);
  return true;
}

void Child::Export(const Json& m) {
  // The server has checked the name: a plain file name in the working directory.
  const std::string name = m.value("name", ""), format = m.value("format", "");
  const DrawingFormat* f = FindDrawingFormat(format);
  std::string problem;
  bool ok = false;
  if (f == nullptr) {
    problem = "is of an unknown format " + format;
  } else {
    // Made in the working directory itself, never through a link planted at the name.
    OutputFile::Options here;
    here.only_here = true;
    ok = WriteOutputFile(name, f->write(host_->drawing, RunEnd{}), here, &problem);
  }
  channel_.Send({{kKind, to_server::kExported}, {"id", m.value("id", 0)}, {"ok", ok}, {"problem", JsonText(problem)}});
}

void Child::Quit() {
  CallExports(*host_, plugins_, "ads_exit_callback");
  host_->EndOfRunWarnings();
  fflush(stdout);
  exit(kExitOk);
}

void Child::Control(const Json& m) {
  const std::string t = m.value(kKind, "");
  if (t == to_child::kExport) {
    Export(m);
  } else if (t == to_child::kSaveCallback) {
    CallExports(*host_, plugins_, "ads_save_callback");
    channel_.Send({{kKind, to_server::kExported}, {"id", m.value("id", 0)}, {"ok", true}, {"problem", ""}});
  } else if (t == to_child::kQuit) {
    Quit();
  } else if (running_) {
    channel_.Send({{kKind, to_server::kError}, {"text", "a command is running"}});
  } else if (t == to_child::kRun) {
    RunCommand(m.value("command", ""));
  } else if (t == to_child::kScript) {
    RunScript(m.value("label", ""), m.value("script", ""));
  }
}

void Child::RunCommand(const std::string& name) {
  ToolMenuItem item;
  if (!KnownCommand(*host_, plugins_, name) ||
      (IsMenuItemCommand(name) && !host_->menus.FindItem(name.substr(kMenuItemPrefixLength), &item))) {
    channel_.Send({{kKind, to_server::kError}, {"text", JsonText(UnknownCommand(plugins_, name))}});
    return;
  }
  channel_.Send({{kKind, to_server::kStarted}, {"command", JsonText(name)}});
  running_ = true;
  hostsim::RunCommand(*host_, plugins_, name);
  running_ = false;
  SendDrawingChanges();
  SendSettings();
  channel_.Send({{kKind, to_server::kDone}, {"command", JsonText(name)}});
}

void Child::RunScript(const std::string& label, const std::string& script) {
  // A menu item of a host command: its item line and input lines are a host command script.
  channel_.Send({{kKind, to_server::kStarted}, {"command", JsonText(label)}});
  const int color = host_->entity_settings.color();
  running_ = true;
  RunHostScript(*host_, plugins_, label, script);
  running_ = false;
  // Whether the script changed the drawing or the colour of new entities: a replay that
  // cannot name the item (see SessionRecord) would miss that.
  const bool changed = SendDrawingChanges() || host_->entity_settings.color() != color;
  SendSettings();
  channel_.Send({{kKind, to_server::kDone}, {"command", JsonText(label)}, {"script", true}, {"changed", changed}});
}

int Child::Run() {
  Json start;
  if (!channel_.Receive(&start)) return kExitUsage;
  Settings settings;
  settings.host_dir = start.value("host_dir", "");
  settings.lib_dirs = start.value("lib_dirs", std::vector<std::string>{});
  settings.units_per_mm = start.value("mm", 1.0);
  host_ = new HostState(settings);  // kept until exit: plug-ins may call it from their exit callback
  SetHost(host_);
  HostState& host = *host_;
  host.drawing.TrackChanges();
  host.preview.Collect();
  // While a saved drawing is restored, the journal it makes again is not sent.
  bool restoring = start.contains("restore");
  // The journal's line goes into the message as the journal wrote it, never built as a value.
  host.journal.SetObserver([this, &restoring](std::string_view line, bool error) {
    if (restoring && !error) return;
    std::string m = "{\"" + std::string(kKind) + "\":\"" + to_server::kJournal + "\",\"line\":";
    m.append(line.data(), line.size());
    m += '}';
    channel_.SendLine(m);
  });
  host.menus.SetShow([this](const std::string& path, const ToolMenu& menu) {
    channel_.Send({{kKind, to_server::kMenu}, {"menu", MenuJson(path, menu)}});
  });
  // Screen drawing and zooms are the page's; a restored drawing shows neither.
  host.screen.SetObservers(
      [this, &restoring](const Json& item) {
        if (!restoring) channel_.Send({{kKind, to_server::kScreen}, {"item", item}});
      },
      [this, &restoring](double factor) {
        if (!restoring) channel_.Send({{kKind, to_server::kZoom}, {"factor", JsonNumber(factor)}});
      });

  // A session opened from a drawing starts from it (the server has read it once already).
  if (const std::string open = start.value("open", ""); !open.empty()) {
    std::vector<std::string> warnings;
    std::string error;
    if (!OpenDrawing(open, host.drawing, &warnings, &error)) host.journal.Warn("cannot open " + error);
    host.journal.Note("drawing opened", {{"file", JsonText(open)}, {"entities", host.drawing.Entities().size()},
                                         {"blocks", host.drawing.Blocks().size()}});
    for (const std::string& w : warnings) host.journal.Warn(w);
  }
  for (const Json& p : start.at("plugins")) plugins_.push_back(LoadPlugin(host, p.get<std::string>()));

  if (restoring) {
    // The commands of the session so far, with their answers, as a batch run replays them.
    const Json& r = start.at("restore");
    std::istringstream text(r.value("answers", ""));
    std::vector<Answer> answers;
    std::string error;
    if (!ParseAnswers(text, &answers, &error)) host.journal.EndRun(kExitAnswers, error);
    host.requests.SetSource(std::make_unique<ScriptAnswers>(std::move(answers), host.journal));
    host.skip_sleep = true;
    RunCommands(host, plugins_, r.at("commands").get<std::vector<std::string>>());
    host.skip_sleep = false;
    restoring = false;
  }
  host.preview.Take();
  host.requests.SetSource(std::make_unique<BrowserAnswers>(
      channel_, host,
      [this] {
        SendDrawingChanges();
        SendSettings();
      },
      [this](const Json& m) { Control(m); }));

  Json list = Json::array();
  for (const Plugin& p : plugins_) {
    Json registered = Json::array();
    Json functions = Json::object();
    std::set<std::string> bound;  // the functions of registered commands, which are shown by those
    for (const auto& [name, fn] : p.registered) {
      registered.push_back(JsonText(name));
      const Json f = FunctionName((const void*)fn);
      functions[JsonText(name).get<std::string>()] = f;
      if (f.is_string()) bound.insert(f.get<std::string>());
    }
    std::vector<std::string> exported;
    std::string problem;
    ExportedFunctions(p.path, &exported, &problem);
    Json names = Json::array();
    for (const std::string& e : exported)
      if (!bound.count(e)) names.push_back(JsonText(e));
    list.push_back({{"path", JsonText(p.path)}, {"registered", registered}, {"functions", functions}, {"exported", names}});
  }
  Json host_commands = Json::array();
  Json host_command_texts = Json::object();
  for (const HostCommandRow& c : HostCommandTable()) {
    host_commands.push_back(c.name);
    host_command_texts[c.name] = {{"prompts", c.prompts}, {"makes", c.makes}};
  }
  SendDrawingChanges();
  SendSettings();
  channel_.Send({{kKind, to_server::kReady}, {"plugins", list}, {"host_commands", host_commands},
                 {"host_command_texts", host_command_texts}, {"colors", ColorTable()}});
  for (;;) {
    Json m;
    if (!channel_.Receive(&m)) Quit();
    Control(m);
  }
}

}  // namespace

int ServeChildMain(int, char**) {
  // The child ends when the server is gone, whatever its plug-ins are doing (a command that
  // spins never reads the channel): a thread of its own waits for the server's end of the
  // channel to close, which it does when the server ends in any way, SIGKILL included. A
  // child that waits on the channel sees the end itself and quits with its exit callbacks;
  // one that has not ended a second later is ended here.
  std::thread([] {
    pollfd p{kChannelFd, POLLRDHUP, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    // nanosleep: this program's sleep() is the plug-ins' one, which the journal records.
    struct timespec grace{1, 0};
    while (nanosleep(&grace, &grace) != 0 && errno == EINTR) {
    }
    _exit(kExitOutputFailed);
  }).detach();
  Child child;
  return child.Run();
}

}  // namespace hostsim
