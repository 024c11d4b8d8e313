// The one session of the browser host: the child process that runs the plug-ins, what the
// pages see of it (a mirror of its drawing, journal, menus and request, and a stream of
// events) and who controls it. The commands and answers that a saved session replays are its
// SessionRecord (record.h).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json.h"
#include "record.h"

namespace hostsim {

using Clock = std::chrono::steady_clock;

struct SessionConfig : ReplaySetup {};

// What an input from a page came to: an HTTP status and a message for the page.
struct Outcome {
  int status = 200;
  std::string message;
  Json extra = Json::object();
};

// One event for the pages, as Server-Sent Events text.
struct Event {
  uint64_t seq = 0;
  std::string text;
  std::optional<Clock::time_point> move_arrival;  // a preview: when the move that made it came
};

class Session {
 public:
  explicit Session(SessionConfig config);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Starts the child; with restore, it first replays the commands that completed.
  void Start(bool restore);
  // Ends the child (its exit callbacks run) and stops the event stream.
  void Shutdown();

  // The pages. A page connects with its own id; the first one (or the one that takes over a
  // session nobody controls) controls it, the others watch.
  void Connect(const std::string& client);
  void Disconnect(const std::string& client);
  bool Controls(const std::string& client);
  Outcome TakeControl(const std::string& client);

  // The state as one event, and the number of the last event it includes.
  std::string Snapshot(uint64_t* seq);
  // The events after *seq, waiting up to timeout for one; false when the page must take a new
  // snapshot (it fell behind) or the session is shutting down.
  bool WaitEvents(uint64_t* seq, std::vector<Event>* events, std::chrono::milliseconds timeout);
  bool ShuttingDown();

  // A preview event was written to the controlling page: the time since its move came.
  void RecordLatency(Clock::time_point arrival);
  Json Stats();
  void ResetStats();

  // Inputs from the controlling page.
  Outcome Run(const std::string& command);
  Outcome Answer(const std::string& line);
  Outcome Move(double x, double y, long move);
  Outcome MenuItem(const std::string& path, size_t index);
  Outcome Save(const std::string& name, bool overwrite);
  Outcome Export(const std::string& name, const std::string& format, bool overwrite);
  Outcome Restart(bool restore);
  // A new session that starts from a drawing: a plain file name in the working directory, read
  // first, so that a drawing that cannot be read leaves the session as it was.
  Outcome Open(const std::string& name);

 private:
  void ReadChild(int fd, pid_t pid);
  void Handle(const Json& message);
  void ChildEnded(pid_t pid, int wait_status);
  void Emit(const Json& event, std::optional<Clock::time_point> move_arrival = std::nullopt);
  void Deliver(const std::string& line);
  void DeliverPending();
  void EndChild(std::unique_lock<std::mutex>& lock);
  // A command of a plug-in or of the host; a plug-in's only (which wins over the host's).
  bool KnownCommand(const std::string& name) const;
  bool PluginCommand(const std::string& name) const;
  // Asks the child to write a drawing file and waits for it.
  Outcome ChildWrite(std::unique_lock<std::mutex>& lock, const Json& request);
  Json StateJson() const;

  const SessionConfig config_;
  std::mutex mu_;
  std::condition_variable cv_;

  // The child.
  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  bool alive_ = false;
  bool ready_ = false;
  Json plugins_ = Json::array();
  Json host_commands_ = Json::array();
  Json host_command_texts_ = Json::object();
  Json settings_;  // {color, layer} of new entities, as the child last sent them
  Json colors_ = Json::array();
  Json ended_;  // how the last child ended, when it did not end by request
  bool ending_ = false;

  // What the pages see.
  std::map<int, Json> entities_;
  Json blocks_ = Json::object();  // name: {base, entities}
  std::string open_next_;         // the drawing the next new session starts from
  std::vector<std::string> journal_;
  std::vector<Json> menus_;
  Json request_;  // the request that waits, or null
  Json asked_;    // the last request the child described, asked again after a refused answer
  std::string running_;
  bool waiting_ = false;  // the child waits for an answer
  std::optional<std::string> pending_answer_;
  struct PendingMove {
    double x, y;
    long move;
    Clock::time_point arrival;
  };
  std::optional<PendingMove> pending_move_, move_in_flight_;

  // The commands and answers so far.
  SessionRecord record_{config_};

  // Writes the child carries out.
  int next_write_ = 1;
  std::map<int, Json> write_results_;

  // Events and pages.
  std::deque<Event> events_;
  uint64_t next_seq_ = 1;
  std::map<std::string, int> clients_;
  std::string controller_;
  bool shutting_down_ = false;
  std::vector<double> latency_ms_;
};

}  // namespace hostsim
