/*
 * Runs one drawing session: a child process does the plug-in work, and this object mirrors the
 * child's state for the pages that watch and steer it. Start forks the child and a reader thread;
 * the thread passes the child's messages to Handle, which updates the mirror and emits numbered
 * events. A page begins with Snapshot and goes on with WaitEvents from the number it got.
 * Commands, answers and pointer moves go the other way over the socket, answers and moves only
 * once the child has asked. The state is guarded by mu_, and cv_ announces new events, write
 * results and the child's end.
 */
#include "session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "channel.h"
#include "drawing_formats.h"
#include "fileio.h"
#include "open_drawing.h"
#include "protocol.h"
#include "serve.h"
#include "text.h"
#include "tool_menus.h"

namespace hostsim {

namespace to_child = protocol::to_child;
namespace to_server = protocol::to_server;
namespace to_page = protocol::to_page;
using protocol::kKind;

namespace {

// Events kept for pages that are a little behind; one further behind takes a new snapshot.
constexpr size_t kEventsKept = 20000;

// sigabbrev_np leaves out the "SIG" and returns null for a number it does not know: 11 gives
// "SIGSEGV", an unknown 200 gives "signal 200".
std::string SignalName(int sig) {
  const char* abbrev = sigabbrev_np(sig);
  return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

// lstat does not follow links, so a symbolic link whose target is missing still counts as
// existing. A failure for another reason counts as absent.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// True for a name the page may write in the working directory: letters, digits, '.', '_' and
// '-', not beginning with '.', at most 100 characters.
bool PlainFileName(const std::string& name) {
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  // isalnum is undefined for negative values, which a char above 0x7F can have, hence the cast.
  for (char c : name)
    if (!isalnum((unsigned char)c) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

}  // namespace

// Only stores the configuration; there is no child until Start.
Session::Session(SessionConfig config) : config_(std::move(config)) {}

Session::~Session() { Shutdown(); }

// With restore, the record and the journal stay and the child is told to run the recorded commands
// again; without it both begin empty. Takes mu_ itself, so a caller must have released it, and an
// earlier child must have been ended first (EndChild).
void Session::Start(bool restore) {
  std::unique_lock<std::mutex> lock(mu_);
  int sv[2];
  // Close-on-exec keeps both ends out of programs started elsewhere in the server; the child gets
  // its end only as the copy on descriptor 3.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    ended_ = {{"text", "the session's process cannot be started: " + ErrnoText()}};
    Emit({{kKind, to_page::kEnded}, {"ended", ended_}});
    return;
  }
  // Everything the child needs is made before fork: between fork and exec only calls that
  // are safe in a child of a threaded process run.
  const std::string exe = config_.exe;
  const char* argv[] = {"hostsim", kServeChildArgument, nullptr};
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) {
    // Its own process group, so that a Ctrl-C reaches the server, which ends the session
    // properly; and the signals as a fresh program has them.
    setpgid(0, 0);
    // The signal mask survives exec: a signal blocked in the server's thread would stay blocked in
    // the child.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // exec resets handlers but keeps ignored signals ignored, so SIGPIPE has to be set back by
    // hand.
    signal(SIGPIPE, SIG_DFL);
    dup2(sv[1], 3);  // dup2 clears close-on-exec on the copy
    // Standard input and output lead nowhere; standard error is left as the server's.
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
    }
    execv(exe.c_str(), (char* const*)argv);
    // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied from
    // the server; ChildEnded then reports "exited with status 127".
    _exit(127);
  }
  if (null_fd >= 0) close(null_fd);
  // The server must not keep the child's end open: the reader would then see no end of stream when
  // the child dies.
  close(sv[1]);
  if (pid < 0) {
    close(sv[0]);
    ended_ = {{"text", "the session's process cannot be started: " + ErrnoText()}};
    Emit({{kKind, to_page::kEnded}, {"ended", ended_}});
    return;
  }
  // From here on an earlier child's reader no longer matches pid_, so its messages and its end are
  // ignored.
  pid_ = pid;
  fd_ = sv[0];
  alive_ = true;
  ready_ = false;
  ending_ = false;
  ended_ = nullptr;
  entities_.clear();
  blocks_ = Json::object();
  menus_.clear();
  request_ = asked_ = nullptr;
  running_.clear();
  waiting_ = false;
  pending_answer_.reset();
  pending_move_.reset();
  move_in_flight_.reset();
  record_.Abandon();
  if (!restore) {
    record_.Clear();
    // The exchange uses up the name that Open left, so a later start without restore begins with
    // no drawing. The record keeps the name, so a restore opens the same drawing again.
    record_.SetOpened(std::exchange(open_next_, ""));
    journal_.clear();
  }
  Json start = {{"plugins", config_.plugins}, {"host_dir", config_.host_dir}, {"lib_dirs", config_.lib_dirs},
                {"mm", config_.units_per_mm}};
  if (!record_.Opened().empty()) start["open"] = record_.Opened();
  if (restore && !record_.Completed().empty()) {
    // The commands again; a menu item that a replay cannot name is not run again (Restart
    // says so when it changed the drawing).
    start["restore"] = {{"commands", record_.ReplayedCommands()}, {"answers", record_.AnswersText()}};
  }
  Channel(fd_).Send(start);
  Emit({{kKind, to_page::kReset}, {"restore", restore}});
  if (reader_.joinable()) reader_.detach();
  // The descriptor and pid are captured by value: fd_ and pid_ may belong to a newer child while
  // this thread still finishes with its own.
  reader_ = std::thread([this, fd = fd_, pid] { ReadChild(fd, pid); });
}

// Body of the reader thread. Receive blocks without the lock, so page requests go on between
// messages; mu_ is held only while one message is handled.
void Session::ReadChild(int fd, pid_t pid) {
  Channel channel(fd);
  Json message;
  while (channel.Receive(&message)) {
    std::lock_guard<std::mutex> lock(mu_);
    if (pid != pid_) break;  // a child that was replaced
    Handle(message);
  }
  int status = 0;
  // The child may close its socket some time before it exits, so this wait also runs without mu_.
  // A signal that interrupts it only starts it again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::lock_guard<std::mutex> lock(mu_);
  // Closed in the same locked section in which ChildEnded sets fd_ to -1, so no other method can
  // send on a number that is closed or already reused.
  close(fd);
  ChildEnded(pid, status);
}

// Needs mu_ held. Turns the wait status into a sentence: a crash with signal 11 during a command
// LINE reads "the plug-in process was killed by signal 11 (SIGSEGV) while LINE ran".
void Session::ChildEnded(pid_t pid, int status) {
  if (pid != pid_) return;
  alive_ = false;
  fd_ = -1;
  // EndChild sets ending_ before it asks the child to quit; only an end that nobody asked for
  // becomes an error in the journal.
  const bool asked = ending_;
  std::string how;
  if (WIFSIGNALED(status))
    how = "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" + SignalName(WTERMSIG(status)) + ")";
  else
    how = "exited with status " + std::to_string(WEXITSTATUS(status));
  const std::string during = running_.empty() ? "" : " while " + running_ + " ran";
  // The field that does not apply gets a value no real end has: exit status 3 gives signal 0 and
  // status 3, a kill by signal 9 gives signal 9 and status -1.
  ended_ = {{"text", "the plug-in process " + how + during},
            {"signal", WIFSIGNALED(status) ? WTERMSIG(status) : 0},
            {"status", WIFEXITED(status) ? WEXITSTATUS(status) : -1},
            {"command", running_},
            {"asked", asked},
            {"ready", ready_}};
  if (!asked) {
    // The journal says what happened, as the host's own error.
    const Json note = {{"host", ended_["text"]}, {"level", "error"}};
    journal_.push_back(JsonLine(note));
    Emit({{kKind, to_page::kJournal}, {"line", note}});
  }
  running_.clear();
  request_ = asked_ = nullptr;
  waiting_ = false;
  record_.Abandon();
  Emit({{kKind, to_page::kEnded}, {"ended", ended_}});
  // With alive_ now false, EndChild and ChildWrite stop waiting.
  cv_.notify_all();
}

// Needs mu_ held. The text is a complete server-sent event, ended by the blank line. Sequence
// numbers rise by one without gaps, which WaitEvents relies on to see that a page missed
// something. move_arrival is set only for the preview that answers a pointer move.
void Session::Emit(const Json& event, std::optional<Clock::time_point> move_arrival) {
  Event e;
  e.seq = next_seq_++;
  e.text = "data: " + JsonLine(event) + "\n\n";
  e.move_arrival = move_arrival;
  events_.push_back(std::move(e));
  while (events_.size() > kEventsKept) events_.pop_front();
  cv_.notify_all();
}

// The lists come with the child's ready message, so before the first one no command is known.
bool Session::KnownCommand(const std::string& name) const {
  for (const Json& c : host_commands_)
    if (SameIgnoringCase(c.get<std::string>(), name)) return true;
  return PluginCommand(name);
}

// Registered command names match in any case, exported names only exactly.
bool Session::PluginCommand(const std::string& name) const {
  for (const Json& p : plugins_) {
    for (const Json& r : p["registered"])
      if (SameIgnoringCase(r.get<std::string>(), name)) return true;
    for (const Json& e : p["exported"])
      if (e.get<std::string>() == name) return true;
  }
  return false;
}

// Called with mu_ held. The mirror changes and the event goes out under one lock, so a snapshot
// cannot fall between the two. Kinds not listed here are ignored.
void Session::Handle(const Json& m) {
  const std::string t = m.value(kKind, "");
  if (t == to_server::kJournal) {
    journal_.push_back(JsonLine(m["line"]));
    Emit(m);
  } else if (t == to_server::kDrawing) {
    // A changed entity replaces the one with its id. Erasures come second, so an id in both lists
    // ends up erased.
    for (const Json& e : m["changed"]) entities_[e.value("id", 0)] = e;
    for (const Json& id : m["erased"]) entities_.erase(id.get<int>());
    if (m.contains("blocks"))
      for (const auto& [name, block] : m["blocks"].items()) blocks_[name] = block;
    Emit(m);
  } else if (t == to_server::kMenu) {
    const Json& menu = m["menu"];
    // A menu loaded again is removed and appended, so menus_ stays in the order of loading;
    // MenuItem depends on that to find the menu loaded last.
    for (auto it = menus_.begin(); it != menus_.end(); ++it)
      if ((*it)["path"] == menu["path"]) {
        menus_.erase(it);
        break;
      }
    menus_.push_back(menu);
    Emit(m);
  } else if (t == to_server::kReady) {
    ready_ = true;
    plugins_ = m["plugins"];
    host_commands_ = m.value("host_commands", Json::array());
    host_command_texts_ = m.value("host_command_texts", Json::object());
    colors_ = m["colors"];
    Emit({{kKind, to_page::kState}, {"state", StateJson()}});
  } else if (t == to_server::kStarted) {
    running_ = m.value("command", "");
    Emit({{kKind, to_page::kState}, {"state", StateJson()}});
  } else if (t == to_server::kAsk) {
    waiting_ = true;
    if (m.contains("request")) {
      // request_ is what a page can answer now and becomes null once answered; asked_ keeps the
      // description, so that a rejected answer can bring the request back. An ask without a
      // request leaves both as they are.
      request_ = asked_ = m["request"];
      Emit({{kKind, to_page::kRequest}, {"request", request_}});
    }
    if (m.contains("preview")) {
      std::optional<Clock::time_point> arrival;
      Json event = {{kKind, to_page::kPreview}, {"shapes", m["preview"]}};
      // A preview that follows a drag carries the page's own number for that move, and the time it
      // arrived, for measuring the delay.
      if (move_in_flight_) {
        event["move"] = move_in_flight_->move;
        arrival = move_in_flight_->arrival;
      }
      move_in_flight_.reset();
      Emit(event, arrival);
    }
    // Comes after the events above: an answer already waiting goes out here, and pages must see
    // the request before they see it answered.
    DeliverPending();
  } else if (t == to_server::kReject) {
    record_.Rejected();
    Emit({{kKind, to_page::kReject}, {"problem", m["problem"]}, {"shown", m.value("shown", m["problem"])}});
    // The child asks the same request again without describing it: it waits again for the
    // page's answer.
    if (request_.is_null() && !asked_.is_null()) {
      request_ = asked_;
      Emit({{kKind, to_page::kRequest}, {"request", request_}});
    }
  } else if (t == to_server::kResolved) {
    record_.Resolved(m.value("line", ""));
  } else if (t == to_server::kDone) {
    record_.Done(m.value("changed", false));
    running_.clear();
    request_ = asked_ = nullptr;
    waiting_ = false;
    // An answer or move left over from this command would otherwise go to the first request of the
    // next one.
    pending_answer_.reset();
    pending_move_.reset();
    Emit({{kKind, to_page::kState}, {"state", StateJson()}});
  } else if (t == to_server::kError) {
    if (running_.empty()) record_.AbandonUnanswered();
    Emit({{kKind, to_page::kNotice}, {"level", "error"}, {"text", m["text"]}});
  } else if (t == to_server::kSettings) {
    settings_ = {{"color", m["color"]}, {"layer", m["layer"]}};
    Emit(m);
  } else if (t == to_server::kScreen || t == to_server::kZoom) {
    Emit(m);
  } else if (t == to_server::kExported) {
    // Kept under its id until the ChildWrite that sent the request wakes and takes it.
    write_results_[m.value("id", 0)] = m;
    cv_.notify_all();
  }
}

// Needs mu_ held and a child that waits. One ask takes one line, so waiting_ stays false until the
// next ask. A "drag" line leaves the request open for the real answer; another line, such as
// "cancel", closes it and tells the pages.
void Session::Deliver(const std::string& line) {
  Channel(fd_).Send({{kKind, to_child::kAnswer}, {"line", line}});
  waiting_ = false;
  record_.Answered(line);
  if (line.rfind("drag ", 0) != 0) {
    request_ = nullptr;
    Emit({{kKind, to_page::kAnswered}, {"line", line}});
  }
}

// What waits to go to the child as soon as it asks: the page's answer first, else the newest
// pointer move of a rubber band (moves that came meanwhile were replaced by newer ones); with
// nobody at the controls, every request is cancelled.
void Session::DeliverPending() {
  // Called wherever delivery may have become possible: on an ask, a new answer, a new move, or
  // when the controlling page leaves.
  if (!waiting_ || !alive_) return;
  if (pending_answer_) {
    const std::string line = *pending_answer_;
    pending_answer_.reset();
    // A move older than the answer has no request left to belong to.
    pending_move_.reset();
    Deliver(line);
  } else if (controller_.empty()) {
    Deliver("cancel");
  } else if (pending_move_ && !request_.is_null() && request_.value("rubber_band", false)) {
    // Say the child works on move 7 while 8 and 9 arrive: 9 replaces 8. The next ask brings the
    // preview for 7, and then 9 goes out, so a slow child skips moves instead of falling behind.
    move_in_flight_ = pending_move_;
    pending_move_.reset();
    Deliver("drag " + FormatNumber(move_in_flight_->x) + "," + FormatNumber(move_in_flight_->y));
  }
}

// Needs mu_ held. "commands" is the number of completed commands, not their list.
Json Session::StateJson() const {
  return {{"alive", alive_},  {"ready", ready_},   {"running", running_}, {"plugins", plugins_},
          {"host_commands", host_commands_}, {"host_command_texts", host_command_texts_}, {"settings", settings_},
          {"ended", ended_},  {"commands", record_.Completed().size()}, {"controller", controller_}};
}

// Everything a page needs to begin, as one event. Its contents and *seq are taken under one lock,
// so WaitEvents continues from there with neither a gap nor a repeat: if the next event will be
// 42, *seq becomes 41.
std::string Session::Snapshot(uint64_t* seq) {
  std::lock_guard<std::mutex> lock(mu_);
  Json entities = Json::array();
  for (const auto& [id, e] : entities_) entities.push_back(e);
  Json journal = Json::array();
  for (const std::string& line : journal_) journal.push_back(Json::parse(line));
  Json snap = {{kKind, to_page::kSnapshot},     {"state", StateJson()}, {"colors", colors_},
               {"entities", entities}, {"blocks", blocks_}, {"journal", journal},  {"menus", menus_},
               {"request", request_}};
  *seq = next_seq_ - 1;
  return "data: " + JsonLine(snap) + "\n\n";
}

// Returns true with nothing added when the time runs out. Returns false when the session shuts
// down or the page needs events that are no longer kept.
bool Session::WaitEvents(uint64_t* seq, std::vector<Event>* events, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  // cv_ is also notified for write results, so the condition is tested again at each wake.
  cv_.wait_for(lock, timeout, [&] { return shutting_down_ || next_seq_ - 1 > *seq; });
  if (shutting_down_) return false;
  // With *seq at 100, an oldest kept event of 101 is fine; 102 means that 101 is gone.
  if (!events_.empty() && events_.front().seq > *seq + 1) return false;  // fell behind
  for (const Event& e : events_)
    if (e.seq > *seq) events->push_back(e);
  if (!events->empty()) *seq = events->back().seq;
  return true;
}

// Tells apart the two reasons for which WaitEvents returns false.
bool Session::ShuttingDown() {
  std::lock_guard<std::mutex> lock(mu_);
  return shutting_down_;
}

void Session::RecordLatency(Clock::time_point arrival) {
  // Taken before the lock, so that waiting for mu_ does not count as delay.
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - arrival).count();
  std::lock_guard<std::mutex> lock(mu_);
  // Beyond a million measurements new ones are dropped, which bounds the memory used.
  if (latency_ms_.size() < 1000000) latency_ms_.push_back(ms);
}

Json Session::Stats() {
  std::lock_guard<std::mutex> lock(mu_);
  return {{"server_ms", latency_ms_}, {"entities", entities_.size()}};
}

void Session::ResetStats() {
  std::lock_guard<std::mutex> lock(mu_);
  latency_ms_.clear();
}

void Session::Connect(const std::string& client) {
  std::lock_guard<std::mutex> lock(mu_);
  // Connections are counted per client, as one client may hold several at once.
  ++clients_[client];
  if (controller_.empty()) {
    controller_ = client;
    Emit({{kKind, to_page::kControl}, {"controller", controller_}});
  }
}

void Session::Disconnect(const std::string& client) {
  std::lock_guard<std::mutex> lock(mu_);
  // If a client opens a second connection before its first closes, the count goes 1, 2, 1 and it
  // keeps control.
  if (--clients_[client] > 0) return;
  clients_.erase(client);
  if (controller_ != client) return;
  // The page that controlled the session is gone: a request that waits is cancelled, as the
  // host's cancel does, and so is every request until a page takes control again.
  controller_.clear();
  Emit({{kKind, to_page::kControl}, {"controller", ""}});
  // Dropped first, because DeliverPending would send a waiting answer in preference to the cancel.
  pending_answer_.reset();
  DeliverPending();
}

bool Session::Controls(const std::string& client) {
  std::lock_guard<std::mutex> lock(mu_);
  // An empty name never controls, even while controller_ is empty too.
  return !client.empty() && controller_ == client;
}

// Refused only while another client that still has a connection holds control; taking it again is
// harmless.
Outcome Session::TakeControl(const std::string& client) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!controller_.empty() && controller_ != client && clients_.count(controller_))
    return {409, "the session is in use in another page"};
  controller_ = client;
  Emit({{kKind, to_page::kControl}, {"controller", controller_}});
  return {};
}

// Success means only that the command was sent. running_ is set later, by the child's started
// message.
Outcome Session::Run(const std::string& command) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!alive_ || !ready_) return {409, "the session is not running: restart it"};
  // running_ is still empty between sending a command and the child's started message, so the
  // record is asked as well.
  if (!running_.empty() || record_.Running()) return {409, "a command is running: " + running_};
  if (command.empty() || command.find_first_of("\n\r") != std::string::npos) return {400, "no command given"};
  if (!KnownCommand(command))
    return {404, "unknown command " + command + ": no plug-in registers or exports it, and the host has no such command"};
  record_.Begin(Record{command, false, "", {}});
  Channel(fd_).Send({{kKind, to_child::kRun}, {"command", command}});
  return {};
}

// An item with a plug-in command goes through Run; one with a host command is sent to the child as
// a script.
Outcome Session::MenuItem(const std::string& path, size_t index) {
  std::string command, label, script;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const Json* menu = nullptr;
    for (const Json& m : menus_)
      if (m.value("path", "") == path) menu = &m;
    if (menu == nullptr || index >= (*menu)["items"].size()) return {404, "no such menu item"};
    const Json& item = (*menu)["items"][index];
    command = item.value("command", "");
    label = item.value("label", "");
    // A command LINE with input "0,0" and "10,0" becomes "LINE\n0,0\n10,0\n".
    script = command + "\n";
    for (const Json& line : item["input"]) script += line.get<std::string>() + "\n";
    if (!PluginCommand(command)) {
      // A host command: the item's lines are a host command script. A replay runs it as
      // MENU:LABEL, which names the item of that label in the menu loaded last that has one;
      // when that is another item, the replay cannot run this one.
      if (!alive_ || !ready_) return {409, "the session is not running: restart it"};
      if (!running_.empty() || record_.Running()) return {409, "a command is running: " + running_};
      const Json* named = nullptr;
      for (auto m = menus_.rbegin(); m != menus_.rend() && named == nullptr; ++m)
        for (const Json& i : (*m)["items"])
          if (i.value("label", "") == label) {
            named = &i;
            break;
          }
      // If an older and a newer menu both have an item "Grid", choosing the older one finds the
      // newer one here. Unless command and input are equal, the record keeps the script itself
      // instead of the MENU: name.
      if (named != nullptr && (*named)["command"] == item["command"] && (*named)["input"] == item["input"])
        record_.Begin(Record{std::string(kMenuItemPrefix) + label, false, "", {}});
      else
        record_.Begin(Record{label, true, script, {}});
      Channel(fd_).Send({{kKind, to_child::kScript}, {"label", label}, {"script", script}});
      return {};
    }
  }
  // Run locks mu_ itself, so the block above has to release it first.
  return Run(command);
}

Outcome Session::Answer(const std::string& line) {
  std::lock_guard<std::mutex> lock(mu_);
  if (line.empty() || line.size() > 4000) return {400, "no answer given"};
  // Read as unsigned, so that bytes of UTF-8 text from 0x80 up do not count as control characters.
  for (unsigned char c : line)
    if (c < 0x20 && c != '\t') return {400, "an answer is one line of text"};
  // While a drag is being worked on the request is still open, so an answer is accepted then and
  // held until the child asks again.
  if (request_.is_null()) return {409, "no request is waiting"};
  if (pending_answer_) return {409, "an answer is on its way already"};
  pending_answer_ = line;
  DeliverPending();
  return {};
}

Outcome Session::Move(double x, double y, long move) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!std::isfinite(x) || !std::isfinite(y)) return {400, "not a point"};
  // A move may well arrive just after its request was answered, so this is reported with status
  // 200 and not as an error.
  if (request_.is_null() || !request_.value("rubber_band", false)) return {200, "no rubber band"};
  pending_move_ = PendingMove{x, y, move, Clock::now()};
  DeliverPending();
  return {};
}

// Sends a request and waits up to 30 seconds for its result. The caller's lock is released during
// the wait, as the reader needs mu_ to store the result; other methods may therefore change the
// state meanwhile, and callers must not rely on what they read before.
Outcome Session::ChildWrite(std::unique_lock<std::mutex>& lock, const Json& request) {
  // Ids keep rising across restarts, so one child's result is not taken for another's.
  const int id = next_write_++;
  Json m = request;
  m["id"] = id;
  Channel(fd_).Send(m);
  const pid_t pid = pid_;
  // The child answers when it waits for input or has nothing to do.
  if (!cv_.wait_for(lock, std::chrono::seconds(30), [&] { return write_results_.count(id) || pid_ != pid || !alive_; }))
    return {504, "the plug-in process did not answer"};
  // The result is looked for before the end of the child is reported: a child that answered and
  // then ended has still done the write.
  if (!write_results_.count(id)) return {409, "the session ended"};
  const Json r = write_results_[id];
  write_results_.erase(id);
  if (!r.value("ok", false)) return {500, request.value("name", "") + " " + r.value("problem", "")};
  return {};
}

// Writes three files for a name such as "plan": plan.answers, plan.jsonl and plan.json. Refused
// while a command runs, even one that waits for input.
Outcome Session::Save(const std::string& name, bool overwrite) {
  std::unique_lock<std::mutex> lock(mu_);
  if (!PlainFileName(name)) return {400, "a session is saved under a plain file name (letters, digits, . _ -)"};
  if (!alive_ || !ready_) return {409, "the session is not running: restart it"};
  if (!running_.empty() || record_.Running()) return {409, "a command is running: finish or cancel it first"};
  const std::vector<std::string> files = {name + ".answers", name + ".jsonl", name + ".json"};
  Json existing = Json::array();
  for (const std::string& f : files)
    if (Exists(f)) existing.push_back(f);
  if (!existing.empty() && !overwrite) {
    Outcome o{409, "these files exist already"};
    o.extra["existing"] = existing;
    return o;
  }
  Outcome o = ChildWrite(lock, {{kKind, to_child::kSaveCallback}});
  if (o.status != 200) return o;
  // Collected after the save callback, so that the lines it added to the journal are saved too.
  std::string journal;
  for (const std::string& line : journal_) journal += line + "\n";
  // The answers and the journal wait in temporary files until the child has written the
  // drawing, so that a save that fails leaves an earlier one as it was.
  std::string problem;
  OutputFile answers_out, journal_out;
  if (!answers_out.Open(files[0], &problem) || !answers_out.Write(record_.AnswersText(name, time(nullptr)), &problem))
    return {500, files[0] + " " + problem};
  if (!journal_out.Open(files[1], &problem) || !journal_out.Write(journal, &problem))
    return {500, files[1] + " " + problem};
  o = ChildWrite(lock, {{kKind, to_child::kExport}, {"format", "json"}, {"name", files[2]}});
  if (o.status != 200) return o;
  if (!answers_out.Commit(&problem)) return {500, files[0] + " " + problem};
  if (!journal_out.Commit(&problem)) return {500, files[1] + " " + problem};
  o.message = "saved " + files[0] + ", " + files[1] + " and " + files[2];
  const std::string unreplayed = record_.Unreplayed();
  // The save stands even if some steps cannot be replayed; the notice becomes a warning that names
  // them.
  if (!unreplayed.empty()) {
    o.message += "; " + unreplayed;
    o.extra["unreplayed"] = unreplayed;
  }
  o.extra["files"] = files;
  o.extra["replay"] = record_.ReplayCommand(files[0], name + ".replayed.json");
  Emit({{kKind, to_page::kNotice}, {"level", unreplayed.empty() ? "info" : "warning"}, {"text", o.message}});
  return o;
}

Outcome Session::Export(const std::string& name, const std::string& format, bool overwrite) {
  std::unique_lock<std::mutex> lock(mu_);
  const DrawingFormat* f = FindDrawingFormat(format);
  if (f == nullptr || !f->exported) return {400, "export writes " + ExportedFormatNames()};
  if (!PlainFileName(name)) return {400, "a drawing is exported under a plain file name (letters, digits, . _ -)"};
  if (!alive_ || !ready_) return {409, "the session is not running: restart it"};
  // Unlike Save, this is allowed in the middle of a command, provided the child waits for input,
  // since only then does it answer a write.
  if (!running_.empty() && !waiting_) return {409, "the plug-in is busy: try again when it waits for input"};
  const std::string file = name + "." + f->extension;
  if (Exists(file) && !overwrite) {
    Outcome o{409, "this file exists already"};
    o.extra["existing"] = Json::array({file});
    return o;
  }
  Outcome o = ChildWrite(lock, {{kKind, to_child::kExport}, {"format", format}, {"name", file}});
  if (o.status != 200) return o;
  o.message = "exported " + file;
  o.extra["files"] = Json::array({file});
  Emit({{kKind, to_page::kNotice}, {"level", "info"}, {"text", o.message}});
  return o;
}

// Needs the lock held and releases it while waiting. Takes at most about six seconds: three for
// the child to quit, three more after the kill.
void Session::EndChild(std::unique_lock<std::mutex>& lock) {
  if (!alive_) return;
  const pid_t pid = pid_;
  // Set before the quit message, so that ChildEnded treats the end as asked for.
  ending_ = true;
  Channel(fd_).Send({{kKind, to_child::kQuit}});
  if (!cv_.wait_for(lock, std::chrono::seconds(3), [&] { return pid_ != pid || !alive_; })) {
    // A plug-in that does not end by itself (one that sleeps, or waits forever).
    kill(pid, SIGKILL);
    cv_.wait_for(lock, std::chrono::seconds(3), [&] { return pid_ != pid || !alive_; });
  }
}

Outcome Session::Restart(bool restore) {
  std::string unreplayed;
  {
    std::unique_lock<std::mutex> lock(mu_);
    EndChild(lock);
    // Read after the child has ended, when ChildEnded has already abandoned a command that was cut
    // short.
    if (restore) unreplayed = record_.Unreplayed();
  }
  Start(restore);
  Outcome o;
  // Start has emitted the reset by now, so this line reaches the pages after it.
  if (!unreplayed.empty()) {
    // The restored drawing lacks what those items did: the journal says so.
    std::lock_guard<std::mutex> lock(mu_);
    o.message = "restarted; " + unreplayed;
    o.extra["unreplayed"] = unreplayed;
    const Json note = {{"host", o.message}, {"level", "warning"}};
    journal_.push_back(JsonLine(note));
    Emit({{kKind, to_page::kJournal}, {"line", note}});
  }
  return o;
}

// The server opens the drawing itself first, so a file that cannot be read leaves the running
// session untouched. That copy serves only for the entity count and the warnings; the child is
// given the name and opens the file again.
Outcome Session::Open(const std::string& name) {
  if (!PlainFileName(name)) return {400, "a drawing is opened by a plain file name in the working directory (letters, digits, . _ -)"};
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_.empty() || record_.Running()) return {409, "a command is running: finish or cancel it first"};
  }
  Drawing check;
  std::vector<std::string> warnings;
  std::string error;
  if (!OpenDrawing(name, check, &warnings, &error)) return {400, "cannot open " + error};
  {
    std::unique_lock<std::mutex> lock(mu_);
    EndChild(lock);
    // Start takes this name over into the record, where a later restore finds it.
    open_next_ = name;
  }
  Start(false);
  Outcome o;
  o.message = "opened " + name + ": " + std::to_string(check.Entities().size()) + " entities";
  std::lock_guard<std::mutex> lock(mu_);
  Emit({{kKind, to_page::kNotice}, {"level", warnings.empty() ? "info" : "warning"},
        {"text", o.message + (warnings.empty() ? "" : "; " + warnings[0])}});
  return o;
}

// Also run by the destructor; a second call returns at once.
void Session::Shutdown() {
  std::unique_lock<std::mutex> lock(mu_);
  if (shutting_down_) return;
  EndChild(lock);
  shutting_down_ = true;
  cv_.notify_all();
  // The reader needs mu_ to finish, so joining it with the lock held could wait forever.
  lock.unlock();
  if (reader_.joinable()) reader_.join();
}

}  // namespace hostsim
