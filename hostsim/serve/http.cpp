#include "http.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <microhttpd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace hostsim {

// One open connection: its socket, and when its request must be in by.
struct HttpServer::Connection {
  int fd = -1;
  Clock::time_point deadline = Clock::time_point::max();
};

// One request between its header and its response.
struct HttpServer::Pending {
  const Route* route = nullptr;
  HttpRequest request;
  bool too_big = false;
  bool queued = false;  // handed to a worker
  std::optional<HttpResponse> answer;  // what the worker made of it
  MHD_Connection* connection = nullptr;
};

// One event stream.
struct HttpServer::StreamState {
  std::unique_ptr<HttpStream> stream;
  MHD_Connection* connection = nullptr;
  std::mutex mu;
  std::string out;  // taken from the stream, not yet sent
  size_t sent = 0;
  bool suspended = false;
};

namespace {

HttpServer* Self(void* cls) { return static_cast<HttpServer*>(cls); }

// A route's answer; a route that throws answers 500 with the reason, and the server goes on.
HttpResponse Answer(const HttpServer::Route& route, const HttpRequest& request) {
  try {
    return route.handle(request);
  } catch (const std::exception&) {
    return {500, "application/json", std::string("{\"ok\":false,\"error\":\"the server failed\"}\n"), {}};
  }
}

MHD_Result AccessCallback(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                          const char* upload, size_t* upload_size, void** state) {
  return Self(cls)->Access(c, url, method, upload, upload_size, state) ? MHD_YES : MHD_NO;
}

void CompletedCallback(void* cls, MHD_Connection* c, void** state, MHD_RequestTerminationCode) {
  Self(cls)->Completed(c, state);
}

void NotifyCallback(void* cls, MHD_Connection* c, void** socket_context, MHD_ConnectionNotificationCode code) {
  Self(cls)->Notify(c, socket_context, code == MHD_CONNECTION_NOTIFY_STARTED);
}

// libmicrohttpd's own messages (a refused connection, a full pool) would flood the terminal
// under load; what a request comes to is told by its status.
void QuietLog(void*, const char*, va_list) {}

HttpResponse TooLong(size_t bound) {
  return {413, "application/json",
          "{\"ok\":false,\"error\":\"the request is too long: at most " + std::to_string(bound) + " bytes\"}\n", {}};
}

struct StreamCallbacks {
  HttpServer* server;
  HttpServer::StreamState* state;
};

ssize_t StreamReader(void* cls, uint64_t, char* buf, size_t max) {
  auto* s = static_cast<StreamCallbacks*>(cls);
  return s->server->ReadStream(s->state, buf, max);
}

void StreamFree(void* cls) {
  auto* s = static_cast<StreamCallbacks*>(cls);
  s->server->FreeStream(s->state);
  delete s;
}

}  // namespace

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = (char)tolower((unsigned char)c);
  return text;
}

MHD_Result CopyHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<std::map<std::string, std::string>*>(cls)->emplace(Lower(key), value ? value : "");
  return MHD_YES;
}

MHD_Result CopyQuery(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<std::map<std::string, std::string>*>(cls)->emplace(key, value ? value : "");
  return MHD_YES;
}

std::string Find(const std::map<std::string, std::string>& in, const std::string& key) {
  const auto it = in.find(key);
  return it == in.end() ? "" : it->second;
}

}  // namespace

std::string HttpRequest::Header(const char* name) const { return Find(headers, Lower(name)); }

bool HttpRequest::HasHeader(const char* name) const { return headers.count(Lower(name)) > 0; }

std::string HttpRequest::Query(const char* name) const { return Find(query, name); }

HttpServer::HttpServer(HttpLimits limits, Screen screen, std::vector<Route> routes)
    : limits_(limits), screen_(std::move(screen)), routes_(std::move(routes)) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Start(int listen_fd, std::string* problem) {
  fcntl(listen_fd, F_SETFL, fcntl(listen_fd, F_GETFL) | O_NONBLOCK);
  const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  daemon_ = MHD_start_daemon(
      flags, 0, nullptr, nullptr, AccessCallback, this,
      MHD_OPTION_EXTERNAL_LOGGER, QuietLog, nullptr,
      MHD_OPTION_LISTEN_SOCKET, (MHD_socket)listen_fd,
      MHD_OPTION_CONNECTION_LIMIT, limits_.connections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits_.per_address,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits_.connection_memory,
      MHD_OPTION_CONNECTION_TIMEOUT, limits_.idle_seconds,
      MHD_OPTION_NOTIFY_COMPLETED, CompletedCallback, this,
      MHD_OPTION_NOTIFY_CONNECTION, NotifyCallback, this,
      MHD_OPTION_END);
  if (daemon_ == nullptr) {
    *problem = "the HTTP server could not be started";
    return false;
  }
  watcher_ = std::thread([this] { Watch(); });
  for (int i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { Work(); });
  return true;
}

void HttpServer::Notify(MHD_Connection* c, void** socket_context, bool started) {
  std::lock_guard<std::mutex> lock(connections_mu_);
  if (started) {
    auto* conn = new Connection;
    conn->fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd;
    conn->deadline = Clock::now() + std::chrono::seconds(limits_.request_seconds);
    connections_.insert(conn);
    *socket_context = conn;
  } else if (*socket_context != nullptr) {
    // The socket is closed only after this returns, so the watcher never touches a reused one.
    auto* conn = static_cast<Connection*>(*socket_context);
    connections_.erase(conn);
    delete conn;
    *socket_context = nullptr;
  }
}

void HttpServer::SetDeadline(MHD_Connection* c, Clock::time_point when) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  if (info == nullptr || info->socket_context == nullptr) return;
  std::lock_guard<std::mutex> lock(connections_mu_);
  static_cast<Connection*>(info->socket_context)->deadline = when;
}

// Shuts the socket of every connection whose request is not in by its deadline; the polling
// thread then sees the end of its data and closes it. A deadline for the whole request, not
// for each read, is what a client that sends a byte now and then cannot stretch.
void HttpServer::Watch() {
  std::unique_lock<std::mutex> lock(connections_mu_);
  while (!stopping_) {
    watch_cv_.wait_for(lock, std::chrono::milliseconds(250));
    const Clock::time_point now = Clock::now();
    for (Connection* conn : connections_)
      if (conn->deadline <= now) {
        shutdown(conn->fd, SHUT_RDWR);
        conn->deadline = Clock::time_point::max();
      }
  }
}

int HttpServer::Queue(MHD_Connection* c, const HttpResponse& r) {
  MHD_Response* res =
      r.persistent_body != nullptr
          ? MHD_create_response_from_buffer(r.persistent_body->size(), (void*)r.persistent_body->data(),
                                            MHD_RESPMEM_PERSISTENT)
          : MHD_create_response_from_buffer(r.body.size(), (void*)r.body.data(), MHD_RESPMEM_MUST_COPY);
  if (res == nullptr) return MHD_NO;
  MHD_add_response_header(res, MHD_HTTP_HEADER_CONTENT_TYPE, r.content_type.c_str());
  for (const auto& [name, value] : r.headers) MHD_add_response_header(res, name.c_str(), value.c_str());
  const MHD_Result queued = MHD_queue_response(c, (unsigned)r.status, res);
  MHD_destroy_response(res);
  return queued;
}

int HttpServer::Access(MHD_Connection* c, const char* url, const char* method, const char* upload,
                       size_t* upload_size, void** state) {
  auto* p = static_cast<Pending*>(*state);
  if (p == nullptr) {
    // The header is in: screen it, find the route, bound the body.
    p = new Pending;
    *state = p;
    p->request.method = method;
    p->request.path = url;
    p->connection = c;
    MHD_get_connection_values(c, MHD_HEADER_KIND, CopyHeader, &p->request.headers);
    MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, CopyQuery, &p->request.query);
    if (std::optional<HttpResponse> refused = screen_(p->request)) return Queue(c, *refused);
    for (const Route& r : routes_)
      if (r.method == p->request.method && r.path == p->request.path) p->route = &r;
    if (p->route == nullptr) return Queue(c, {404, "text/plain", "hostsim serve: there is no such page\n", {}});
    const std::string length = p->request.Header(MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (!length.empty() && strtoull(length.c_str(), nullptr, 10) > p->route->max_body)
      return Queue(c, TooLong(p->route->max_body));
    if (p->route->kind == Kind::kStream) {
      SetDeadline(c, Clock::time_point::max());
      HttpResponse refused;
      std::unique_ptr<HttpStream> stream = p->route->open(p->request, &refused);
      if (!stream) return Queue(c, refused);
      auto* s = new StreamState;
      s->stream = std::move(stream);
      s->connection = c;
      {
        std::lock_guard<std::mutex> lock(streams_mu_);
        streams_.insert(s);
      }
      auto* callbacks = new StreamCallbacks{this, s};
      MHD_Response* res = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4 * 1024, StreamReader, callbacks, StreamFree);
      if (res == nullptr) {
        FreeStream(s);
        delete callbacks;
        return MHD_NO;
      }
      MHD_add_response_header(res, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream");
      MHD_add_response_header(res, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
      const MHD_Result queued = MHD_queue_response(c, MHD_HTTP_OK, res);
      MHD_destroy_response(res);
      return queued;
    }
    return MHD_YES;  // the body, if any, comes in the next calls
  }
  if (p->answer) return Queue(c, *p->answer);  // a worker's answer, after the resume
  if (*upload_size > 0) {
    // Parts of the body; one beyond its bound is read to the end and dropped, within the
    // request's deadline.
    if (!p->too_big && p->request.body.size() + *upload_size <= p->route->max_body)
      p->request.body.append(upload, *upload_size);
    else
      p->too_big = true;
    *upload_size = 0;
    return MHD_YES;
  }
  if (p->queued) return MHD_YES;
  // The whole request is in.
  SetDeadline(c, Clock::time_point::max());
  if (p->too_big)
    return Queue(c, TooLong(p->route->max_body));
  if (p->route->kind == Kind::kInline) return Queue(c, Answer(*p->route, p->request));
  std::lock_guard<std::mutex> lock(jobs_mu_);
  if (jobs_closed_) return Queue(c, {503, "application/json", "{\"ok\":false,\"error\":\"the server is stopping\"}\n", {}});
  p->queued = true;
  MHD_suspend_connection(c);
  jobs_.push_back(p);
  jobs_cv_.notify_one();
  return MHD_YES;
}

void HttpServer::Work() {
  for (;;) {
    Pending* p;
    {
      std::unique_lock<std::mutex> lock(jobs_mu_);
      jobs_cv_.wait(lock, [this] { return jobs_closed_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      p = jobs_.front();
      jobs_.pop_front();
    }
    p->answer = Answer(*p->route, p->request);
    MHD_resume_connection(p->connection);
  }
}

void HttpServer::Completed(MHD_Connection* c, void** state) {
  delete static_cast<Pending*>(*state);
  *state = nullptr;
  // A connection kept open has the same time for its next request.
  SetDeadline(c, Clock::now() + std::chrono::seconds(limits_.request_seconds));
}

ssize_t HttpServer::ReadStream(StreamState* s, char* buf, size_t max) {
  std::lock_guard<std::mutex> lock(s->mu);
  if (stopping_) return MHD_CONTENT_READER_END_OF_STREAM;
  if (s->sent == s->out.size()) {
    s->out.clear();
    s->sent = 0;
    if (!s->stream->Next(&s->out)) return MHD_CONTENT_READER_END_OF_STREAM;
  }
  if (s->out.empty()) {
    // Nothing now: off the polling thread's list until WakeStreams.
    s->suspended = true;
    MHD_suspend_connection(s->connection);
    return 0;
  }
  const size_t n = std::min(max, s->out.size() - s->sent);
  memcpy(buf, s->out.data() + s->sent, n);
  s->sent += n;
  return (ssize_t)n;
}

void HttpServer::FreeStream(StreamState* s) {
  {
    std::lock_guard<std::mutex> lock(streams_mu_);
    streams_.erase(s);
  }
  delete s;  // the stream's destructor tells its owner the page is gone
}

void HttpServer::WakeStreams() {
  // A suspended connection cannot close, so it can be resumed once the locks are let go
  // (libmicrohttpd takes locks of its own there, some of which it holds when it frees a stream).
  std::vector<MHD_Connection*> resume;
  {
    std::lock_guard<std::mutex> lock(streams_mu_);
    for (StreamState* s : streams_) {
      std::lock_guard<std::mutex> slock(s->mu);
      if (s->suspended) {
        s->suspended = false;
        resume.push_back(s->connection);
      }
    }
  }
  for (MHD_Connection* c : resume) MHD_resume_connection(c);
}

void HttpServer::Stop() {
  if (daemon_ == nullptr) return;
  stopping_ = true;
  {
    std::lock_guard<std::mutex> lock(jobs_mu_);
    jobs_closed_ = true;
  }
  jobs_cv_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  // Every suspended stream resumes to find the end; libmicrohttpd stops only without any.
  WakeStreams();
  watch_cv_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

}  // namespace hostsim
