// The HTTP layer of hostsim serve, on Debian's libmicrohttpd: one thread multiplexes every
// connection with epoll, so a connection that sends slowly or never reads holds no worker.
// Before a request reaches a route it is bounded: connections in all and per address, the
// memory of each (its header among it), a deadline for the whole request (header and body)
// from the connection's start or the end of its previous request, and a body size per route.
// Requests that may wait (on the session's child) run on a few workers of their own; event
// streams are fed by the polling thread whenever the caller wakes them.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct MHD_Connection;
struct MHD_Daemon;

namespace hostsim {

struct HttpLimits {
  unsigned connections = 4096;  // in all (lowered to what the open-files limit allows)
  unsigned per_address = 1024;  // from one client address
  size_t connection_memory = 16 * 1024;  // a connection's buffers: its request header must fit
  int request_seconds = 10;     // to send a whole request, header and body
  unsigned idle_seconds = 30;   // a connection that moves no data at all
  int workers = 8;              // for the requests that may wait
};

// A request as a route sees it: the header is complete and the body, if any, within its bound.
// Its header fields and query are copies, so that a worker never reads the connection.
struct HttpRequest {
  std::string method, path, body;
  std::map<std::string, std::string> headers;  // by lower-case name; the first of a name
  std::map<std::string, std::string> query;
  std::string Header(const char* name) const;  // "" when absent
  bool HasHeader(const char* name) const;
  std::string Query(const char* name) const;   // "" when absent
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/plain";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  const std::string* persistent_body = nullptr;  // sent in place of body, without a copy
};

// What an event stream sends, asked whenever the connection can take more.
class HttpStream {
 public:
  virtual ~HttpStream() = default;
  // Appends what there is to send now (nothing: the stream waits for the next Wake); false
  // ends the stream.
  virtual bool Next(std::string* out) = 0;
};

class HttpServer {
 public:
  enum class Kind {
    kInline,  // answered on the polling thread: quick, never waits
    kWorker,  // answered on a worker: may wait
    kStream,  // an event stream
  };
  struct Route {
    std::string method, path;
    Kind kind = Kind::kInline;
    size_t max_body = 0;
    std::function<HttpResponse(const HttpRequest&)> handle;
    // For a stream: the stream, or a refusal in *refused.
    std::function<std::unique_ptr<HttpStream>(const HttpRequest&, HttpResponse* refused)> open;
  };
  // Called once the header is in, before any route or body: a response refuses the request.
  using Screen = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

  HttpServer(HttpLimits limits, Screen screen, std::vector<Route> routes);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Serves on a socket that is bound and listening; false with *problem set.
  bool Start(int listen_fd, std::string* problem);
  // The streams have something new to send (or it is time for a keep-alive).
  void WakeStreams();
  // Ends every stream, answers what the workers hold, closes every connection.
  void Stop();

  const HttpLimits& limits() const { return limits_; }

  // For libmicrohttpd's callbacks.
  struct Connection;
  struct Pending;
  struct StreamState;
  int Access(MHD_Connection* c, const char* url, const char* method, const char* upload, size_t* upload_size,
             void** state);
  void Completed(MHD_Connection* c, void** state);
  void Notify(MHD_Connection* c, void** socket_context, bool started);
  ssize_t ReadStream(StreamState* s, char* buf, size_t max);
  void FreeStream(StreamState* s);

 private:
  using Clock = std::chrono::steady_clock;
  int Queue(MHD_Connection* c, const HttpResponse& r);
  void SetDeadline(MHD_Connection* c, Clock::time_point when);
  void Watch();
  void Work();

  const HttpLimits limits_;
  const Screen screen_;
  const std::vector<Route> routes_;
  MHD_Daemon* daemon_ = nullptr;
  std::atomic<bool> stopping_{false};

  // Open connections, for the request deadline.
  std::mutex connections_mu_;
  std::set<Connection*> connections_;
  std::thread watcher_;
  std::condition_variable watch_cv_;

  // Requests for the workers.
  std::mutex jobs_mu_;
  std::condition_variable jobs_cv_;
  std::deque<Pending*> jobs_;
  bool jobs_closed_ = false;
  std::vector<std::thread> workers_;

  // Event streams.
  std::mutex streams_mu_;
  std::set<StreamState*> streams_;
};

}  // namespace hostsim
