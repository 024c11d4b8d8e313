// hostsim serve: a web server on the loopback address whose page is the host. Every request
// must carry the session's token and come from the page's own origin, and every JSON body
// must have the fields of its route; the transport (http.cpp) bounds what comes before. The
// plug-ins run in a child process (child.cpp) that the Session drives.
#include "serve.h"

#include <cstdio>

#ifndef KORVANE_HAVE_SERVE

namespace hostsim {

int ServeMain(int, char**) {
  fprintf(stderr,
          "hostsim: this hostsim was built without the browser host (hostsim serve needs Debian's "
          "libmicrohttpd-dev at build time)\n");
  return 2;
}

}  // namespace hostsim

#else

#include <getopt.h>
#include <malloc.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "exitstatus.h"
#include "http.h"
#include "options.h"
#include "plugins.h"
#include "session.h"
#include "web_assets.h"

namespace hostsim {

namespace {

const char kServeUsage[] =
    "usage: hostsim serve [--port N] [--listen ADDR] [--host-dir DIR] [--lib-dir DIR]... [--mm UNITS]\n"
    "                     PLUGIN.so...\n";

const char kServeHelp[] =
    "\n"
    "Starts the browser host: a web server whose page runs the plug-ins' commands by hand.\n"
    "The plug-ins are loaded in the order given, into a process of their own: one that\n"
    "crashes or exits ends only that process, and the page offers a restart.\n"
    "\n"
    "It prints the address to open, with a random token that every request must carry.\n"
    "One page controls the session; a second one watches. Files are written only into the\n"
    "working directory, under the names the page shows: \"Save session\" writes NAME.answers\n"
    "(whose first lines say how hostsim replays it), NAME.jsonl and NAME.json; \"Export\"\n"
    "writes NAME.svg, NAME.dxf or NAME.sld.\n"
    "\n"
    "Options (each as --option VALUE or --option=VALUE):\n"
    "  --port N         the port to listen on (default 8642; 0 takes a free one)\n"
    "  --listen ADDR    the address to listen on (default 127.0.0.1, this machine only)\n"
    "  --host-dir DIR   the host's own directory, as for a batch run\n"
    "  --lib-dir DIR    a folder of block libraries, as for a batch run (may be repeated)\n"
    "  --mm UNITS       drawing units per millimetre (default 1)\n"
    "  -h, --help       this text\n"
    "\n"
    "It runs until it is interrupted (Ctrl-C or SIGTERM): the session's exit callbacks have a\n"
    "second to run, then its process is killed; a second Ctrl-C ends it at once.\n";

// What the command line sets. ParseServeOptions fills everything but session.exe, which ServeMain
// adds before it builds the Server.
struct ServeOptions {
  SessionConfig session;
  int port = 8642;
  std::string listen = "127.0.0.1";
};

// Does not return, which the option cases without a break rely on; it is also handed to the shared
// option checks as their way to report a problem.
[[noreturn]] void ServeUsage(const std::string& problem) {
  fprintf(stderr, "hostsim: %s\n%s", problem.c_str(), kServeUsage);
  exit(kExitUsage);
}

ServeOptions ParseServeOptions(int argc, char** argv) {
  // The codes start at 1000 so that they cannot be mistaken for the characters getopt_long
  // returns, such as 'h', ':' and '?'.
  enum { kPort = 1000, kListen, kHostDir, kLibDir, kMm };
  static const struct option kLong[] = {{"port", required_argument, nullptr, kPort},
                                        {"listen", required_argument, nullptr, kListen},
                                        {"host-dir", required_argument, nullptr, kHostDir},
                                        {"lib-dir", required_argument, nullptr, kLibDir},
                                        {"mm", required_argument, nullptr, kMm},
                                        {"help", no_argument, nullptr, 'h'},
                                        {nullptr, 0, nullptr, 0}};
  ServeOptions o;
  // Silences getopt's own messages, because ServeUsage reports the problem together with the usage
  // lines.
  opterr = 0;
  optind = 1;
  int c, index = 0;
  // The leading + stops at the first word that is not an option, so everything from the first
  // plug-in on is taken as a plug-in path. The : after it makes a missing value come back as ':'
  // and not as '?', which gives it a message of its own.
  while ((c = getopt_long(argc, argv, "+:h", kLong, &index)) != -1) {
    const std::string value = optarg ? optarg : "";
    // Catches --port= with nothing after it. Only long options take a value here, so index belongs
    // to the option just read.
    if (optarg != nullptr && value.empty()) ServeUsage(std::string("option --") + kLong[index].name + " needs a value");
    switch (c) {
      case kPort: {
        char* end = nullptr;
        const long p = strtol(value.c_str(), &end, 10);
        // The whole text must be a number: 80x leaves end at the x and is refused. An empty value
        // was refused above, and a number too large for long comes back as LONG_MAX, which is over
        // the limit.
        if (*end != '\0' || p < 0 || p > 65535) ServeUsage("--port wants a number from 0 to 65535, not " + value);
        o.port = (int)p;
        break;
      }
      case kListen: o.listen = value; break;
      case kHostDir: o.session.host_dir = CheckHostDir(value, ServeUsage); break;
      case kLibDir: o.session.lib_dirs.push_back(CheckDirOption("--lib-dir", value, ServeUsage)); break;
      case kMm:
        o.session.units_per_mm = ParseUnitsPerMm(value, ServeUsage);
        o.session.mm_given = true;
        break;
      case 'h':
        printf("%s%s", kServeUsage, kServeHelp);
        exit(kExitOk);
      // getopt has already moved past the option, so the one at fault is at optind - 1.
      case ':': ServeUsage(std::string("option ") + argv[optind - 1] + " needs a value");
      default: ServeUsage(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  if (optind >= argc) ServeUsage("no plug-in given");
  for (int i = optind; i < argc; ++i) {
    const std::string path = argv[i];
    // Each plug-in file is checked here, before any socket or child exists, so a bad path ends the
    // program at once with kExitLoad.
    const std::string problem = PluginFileProblem(path);
    if (!problem.empty()) {
      fprintf(stderr, "hostsim: cannot load plug-in %s: %s\n", path.c_str(), problem.c_str());
      exit(kExitLoad);
    }
    o.session.plugins.push_back(path);
  }
  return o;
}

// 256 random bits as hex.
std::string NewToken() {
  unsigned char bytes[32];
  size_t got = 0;
  // getrandom may be interrupted by a signal or give fewer bytes than asked, so the loop goes on
  // until the array is full; any other error ends the program, since there is no token without
  // random bytes.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fprintf(stderr, "hostsim: no random numbers for the token: %s\n", strerror(errno));
      exit(kExitOutputFailed);
    }
    got += (size_t)n;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // The high half of the byte comes first: 0xa7 becomes "a7", and 32 bytes become 64 characters.
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// Compares in time that does not depend on where the texts differ.
bool SameToken(const std::string& given, const std::string& token) {
  // Texts of different length are already marked unequal here. The loop still runs over the whole
  // token, reading zeros past the end of a shorter text, and no early return may be added to it.
  unsigned char diff = given.size() == token.size() ? 0 : 1;
  for (size_t i = 0; i < token.size(); ++i) diff |= (unsigned char)(token[i] ^ (i < given.size() ? given[i] : 0));
  return diff == 0;
}

// The listening socket, bound without port sharing: a port that another server holds is an
// error, never a share of its requests.
int Listen(const std::string& address, int port, int* bound, std::string* problem) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int gai = getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (gai != 0) {
    *problem = gai_strerror(gai);
    return -1;
  }
  int fd = -1;
  *problem = "no address to listen on";
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int one = 1;
    // Only for a port whose old connections linger after a restart; Linux still refuses a
    // port that a socket listens on.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (a->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 1024) != 0) {
      *problem = strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) return -1;
  sockaddr_storage at{};
  socklen_t len = sizeof at;
  getsockname(fd, (sockaddr*)&at, &len);
  *bound = ntohs(at.ss_family == AF_INET6 ? ((sockaddr_in6*)&at)->sin6_port : ((sockaddr_in*)&at)->sin_port);
  return fd;
}

// The fields of a route's JSON body: each of one type, some required; any other is refused.
enum class FieldType { kText, kNumber, kWholeNumber, kCount, kYesNo };
struct Field {
  const char* name;
  FieldType type;
  bool required;
};

const char* TypeText(FieldType t) {
  switch (t) {
    case FieldType::kText: return "a text";
    case FieldType::kNumber: return "a number";
    case FieldType::kWholeNumber: return "a whole number";
    case FieldType::kCount: return "a whole number from 0";
    case FieldType::kYesNo: return "true or false";
  }
  return "";
}

bool OfType(const Json& v, FieldType t) {
  switch (t) {
    case FieldType::kText: return v.is_string();
    case FieldType::kNumber: return v.is_number();
    case FieldType::kWholeNumber: return v.is_number_integer();
    case FieldType::kCount: return v.is_number_unsigned();
    case FieldType::kYesNo: return v.is_boolean();
  }
  return false;
}

// The reason a body does not fit its fields, or "".
std::string BodyProblem(const Json& body, const std::vector<Field>& fields) {
  for (const auto& [name, value] : body.items()) {
    const Field* f = nullptr;
    for (const Field& field : fields)
      if (name == field.name) f = &field;
    if (f == nullptr) return "the request has a field \"" + JsonText(name).get<std::string>() + "\" that this one does not take";
    if (!OfType(value, f->type)) return "the field \"" + name + "\" must be " + TypeText(f->type);
  }
  for (const Field& f : fields)
    if (f.required && !body.contains(f.name)) return "the request lacks the field \"" + std::string(f.name) + "\"";
  return "";
}

HttpResponse JsonResponse(const Outcome& o) {
  Json body = o.extra;
  body["ok"] = o.status == 200;
  if (!o.message.empty()) body[o.status == 200 ? "message" : "error"] = o.message;
  return {o.status, "application/json", JsonLine(body), {}};
}

class Server;

// A page's event stream: the state first, then the session's events as they come, and a
// comment line when nothing came for a second, so that the page sees the connection lives.
class PageStream : public HttpStream {
 public:
  PageStream(Session& session, std::string client) : session_(session), client_(std::move(client)) {
    session_.Connect(client_);
  }
  ~PageStream() override { session_.Disconnect(client_); }

  bool Next(std::string* out) override {
    const Clock::time_point now = Clock::now();
    if (fresh_) {
      fresh_ = false;
      *out = session_.Snapshot(&seq_);
      last_ = now;
      return true;
    }
    std::vector<Event> events;
    if (!session_.WaitEvents(&seq_, &events, std::chrono::milliseconds(0))) {
      if (session_.ShuttingDown()) return false;
      *out = session_.Snapshot(&seq_);  // it fell behind: the state anew
      last_ = now;
      return true;
    }
    if (events.empty()) {
      if (now - last_ >= std::chrono::seconds(1)) {
        *out = ": still here\n\n";
        last_ = now;
      }
      return true;
    }
    const bool controls = session_.Controls(client_);
    for (const Event& e : events) {
      *out += e.text;
      if (controls && e.move_arrival) session_.RecordLatency(*e.move_arrival);
    }
    last_ = now;
    return true;
  }

 private:
  Session& session_;
  const std::string client_;
  uint64_t seq_ = 0;
  bool fresh_ = true;
  Clock::time_point last_;
};

class Server {
 public:
  Server(ServeOptions options, std::string token)
      : options_(std::move(options)), token_(std::move(token)), session_(options_.session) {}

  int Run();
  // Asks Run to end the session and the server (from the thread that takes the signals).
  void RequestStop();

 private:
  std::optional<HttpResponse> Screen(const HttpRequest& req) const;
  std::vector<HttpServer::Route> Routes();
  // A POST route of the controlling page with the fields of its JSON body.
  HttpServer::Route Api(const char* path, std::vector<Field> fields, std::function<Outcome(const Json&)> act,
                        size_t max_body = 4096, bool needs_control = true);
  // The same for an act that needs to know the page (its X-Korvane-Client).
  HttpServer::Route Api(const char* path, std::vector<Field> fields,
                        std::function<Outcome(const Json&, const std::string& client)> act, size_t max_body,
                        bool needs_control);
  std::string Page() const;

  ServeOptions options_;
  const std::string token_;
  Session session_;
  std::string page_;
  std::vector<std::string> hosts_;  // the Host header values that name this server
  std::mutex stop_mu_;
  std::condition_variable stop_cv_;
  bool stop_ = false;
  std::atomic<bool> pumping_{true};
};

std::optional<HttpResponse> Server::Screen(const HttpRequest& req) const {
  // The Host header must name this server (a page of another name that resolves here, by DNS
  // rebinding, does not); an Origin must be the page's own; a browser's fetch from another
  // site is refused by its Sec-Fetch-Site; and the token must be there.
  auto refuse = [](const std::string& why) {
    return HttpResponse{403, "text/plain", "hostsim serve: " + why + "\n", {}};
  };
  const std::string host = req.Header("Host");
  bool host_ok = false;
  for (const std::string& h : hosts_) host_ok = host_ok || host == h;
  if (!host_ok) return refuse("this server answers only to its own address");
  if (req.HasHeader("Origin")) {
    const std::string origin = req.Header("Origin");
    bool origin_ok = false;
    for (const std::string& h : hosts_) origin_ok = origin_ok || origin == "http://" + h;
    if (!origin_ok) return refuse("requests from other pages are refused");
  }
  const std::string site = req.Header("Sec-Fetch-Site");
  if (!site.empty() && site != "same-origin" && site != "none") return refuse("requests from other pages are refused");
  std::string given = req.Header("X-Korvane-Token");
  if (given.empty()) given = req.Query("token");
  if (!SameToken(given, token_)) return refuse("this needs the token of the address that hostsim serve printed");
  return std::nullopt;
}

HttpServer::Route Server::Api(const char* path, std::vector<Field> fields, std::function<Outcome(const Json&)> act,
                              size_t max_body, bool needs_control) {
  return Api(path, std::move(fields), [act = std::move(act)](const Json& b, const std::string&) { return act(b); },
             max_body, needs_control);
}

HttpServer::Route Server::Api(const char* path, std::vector<Field> fields,
                              std::function<Outcome(const Json&, const std::string& client)> act, size_t max_body,
                              bool needs_control) {
  HttpServer::Route r;
  r.method = "POST";
  r.path = path;
  r.kind = HttpServer::Kind::kWorker;
  r.max_body = max_body;
  r.handle = [this, fields = std::move(fields), act = std::move(act), needs_control](const HttpRequest& req) {
    // A route without fields takes an empty body as well.
    Json body = fields.empty() && req.body.empty() ? Json::object() : Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return JsonResponse({400, "the request is not a JSON object"});
    const std::string problem = BodyProblem(body, fields);
    if (!problem.empty()) return JsonResponse({400, problem});
    const std::string client = req.Header("X-Korvane-Client");
    if (needs_control && !session_.Controls(client))
      return JsonResponse({409, "the session is in use in another page: this one only watches"});
    return JsonResponse(act(body, client));
  };
  return r;
}

std::string Server::Page() const {
  std::string page = kIndexHtml;
  // Replaces the first occurrence only and does nothing when the marker is absent. The second call
  // also searches the style sheet just put in, so that text must not contain the script's marker.
  auto put = [&page](const std::string& marker, const std::string& text) {
    const size_t at = page.find(marker);
    if (at != std::string::npos) page.replace(at, marker.size(), text);
  };
  put("/*STYLE*/", kStyleCss);
  put("/*SCRIPT*/", kAppJs);
  return page;
}

std::vector<HttpServer::Route> Server::Routes() {
  using K = FieldType;
  std::vector<HttpServer::Route> routes;
  HttpServer::Route page;
  page.method = "GET";
  page.path = "/";
  page.handle = [this](const HttpRequest&) {
    HttpResponse r{200, "text/html; charset=utf-8", "", {}};
    r.persistent_body = &page_;
    r.headers = {{"Cache-Control", "no-store"},
                 {"Content-Security-Policy",
                  "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                  "img-src data:; connect-src 'self'; frame-ancestors 'none'"},
                 {"X-Frame-Options", "DENY"}};
    return r;
  };
  routes.push_back(page);
  HttpServer::Route events;
  events.method = "GET";
  events.path = "/events";
  events.kind = HttpServer::Kind::kStream;
  events.open = [this](const HttpRequest& req, HttpResponse* refused) -> std::unique_ptr<HttpStream> {
    const std::string client = req.Query("client");
    if (client.empty() || client.size() > 64) {
      *refused = JsonResponse({400, "a page names itself with client="});
      return nullptr;
    }
    return std::make_unique<PageStream>(session_, client);
  };
  routes.push_back(events);
  routes.push_back(Api("/api/run", {{"command", K::kText, true}},
                       [this](const Json& b) { return session_.Run(b["command"]); }));
  routes.push_back(Api("/api/answer", {{"line", K::kText, true}},
                       [this](const Json& b) { return session_.Answer(b["line"]); }, 32 * 1024));
  routes.push_back(Api("/api/move", {{"x", K::kNumber, true}, {"y", K::kNumber, true}, {"move", K::kWholeNumber, false}},
                       [this](const Json& b) {
                         return session_.Move(b["x"].get<double>(), b["y"].get<double>(), b.value("move", 0L));
                       }));
  routes.push_back(Api("/api/menu", {{"path", K::kText, true}, {"index", K::kCount, true}},
                       [this](const Json& b) { return session_.MenuItem(b["path"], b["index"].get<size_t>()); }));
  routes.push_back(Api("/api/save", {{"name", K::kText, true}, {"overwrite", K::kYesNo, false}},
                       [this](const Json& b) { return session_.Save(b["name"], b.value("overwrite", false)); }));
  routes.push_back(Api("/api/export",
                       {{"name", K::kText, true}, {"format", K::kText, true}, {"overwrite", K::kYesNo, false}},
                       [this](const Json& b) {
                         return session_.Export(b["name"], b["format"], b.value("overwrite", false));
                       }));
  routes.push_back(Api("/api/restart", {{"restore", K::kYesNo, false}},
                       [this](const Json& b) { return session_.Restart(b.value("restore", true)); }));
  routes.push_back(Api("/api/open", {{"name", K::kText, true}}, [this](const Json& b) { return session_.Open(b["name"]); }));
  // Taking control is for a page that watches; resetting the figures is for the benchmarks.
  routes.push_back(Api("/api/control", {}, [this](const Json&, const std::string& client) {
    return session_.TakeControl(client);
  }, 4096, false));
  routes.push_back(Api("/api/stats/reset", {}, [this](const Json&) {
    session_.ResetStats();
    return Outcome{};
  }, 4096, false));
  // Older journal lines than a page holds: ?before=N&count=M (at most 5,000).
  HttpServer::Route journal;
  journal.method = "GET";
  journal.path = "/api/journal";
  journal.handle = [this](const HttpRequest& req) {
    const unsigned long long before = strtoull(req.Query("before").c_str(), nullptr, 10);
    const unsigned long long count = strtoull(req.Query("count").c_str(), nullptr, 10);
    return HttpResponse{200, "application/json",
                        session_.JournalLines((size_t)before, (size_t)std::min(count, 5000ULL)),
                        {{"Cache-Control", "no-store"}}};
  };
  routes.push_back(journal);
  HttpServer::Route stats;
  stats.method = "GET";
  stats.path = "/api/stats";
  stats.handle = [this](const HttpRequest&) {
    return HttpResponse{200, "application/json", JsonLine(session_.Stats()), {}};
  };
  routes.push_back(stats);
  return routes;
}

void Server::RequestStop() {
  std::lock_guard<std::mutex> lock(stop_mu_);
  stop_ = true;
  stop_cv_.notify_all();
}

int Server::Run() {
  std::string problem;
  int port = 0;
  const int fd = Listen(options_.listen, options_.port, &port, &problem);
  if (fd < 0) {
    fprintf(stderr, "hostsim: cannot listen on %s port %d: %s (--port 0 takes a free one)\n", options_.listen.c_str(),
            options_.port, problem.c_str());
    return kExitOutputFailed;
  }
  const std::string p = std::to_string(port);
  const bool v6 = options_.listen.find(':') != std::string::npos;
  const std::string shown = v6 ? "[" + options_.listen + "]" : options_.listen;
  hosts_ = {"127.0.0.1:" + p, "localhost:" + p, "[::1]:" + p, shown + ":" + p};
  page_ = Page();
  HttpLimits limits;
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur < limits.connections + 64u)
    limits.connections = files.rlim_cur > 128 ? (unsigned)files.rlim_cur - 64 : 64;
  limits.per_address = std::min(limits.per_address, limits.connections);
  HttpServer http(limits, [this](const HttpRequest& r) { return Screen(r); }, Routes());
  if (!http.Start(fd, &problem)) {
    fprintf(stderr, "hostsim: cannot listen on %s port %d: %s\n", options_.listen.c_str(), port, problem.c_str());
    close(fd);
    return kExitOutputFailed;
  }
  session_.Start(false);
  // Wakes the event streams whenever the session has a new event, and at least once a second.
  std::thread pump([this, &http] {
    uint64_t seq = 0;
    session_.Snapshot(&seq);
    while (pumping_) {
      std::vector<Event> events;
      if (!session_.WaitEvents(&seq, &events, std::chrono::milliseconds(1000)) && !session_.ShuttingDown())
        session_.Snapshot(&seq);  // fell behind: from now on
      http.WakeStreams();
      if (session_.ShuttingDown()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  if (options_.listen != "127.0.0.1" && options_.listen != "::1" && options_.listen != "localhost")
    fprintf(stderr, "hostsim: warning: listening on %s: whoever reaches it with the token drives the plug-ins\n",
            options_.listen.c_str());
  printf("hostsim serve: open http://%s:%d/?token=%s\n", shown.c_str(), port, token_.c_str());
  printf("hostsim serve: %zu plug-in%s; files are written into the working directory; Ctrl-C ends it\n",
         options_.session.plugins.size(), options_.session.plugins.size() == 1 ? "" : "s");
  fflush(stdout);
  {
    std::unique_lock<std::mutex> lock(stop_mu_);
    stop_cv_.wait(lock, [this] { return stop_; });
  }
  // The session first: a request that waits on its child then ends, and so do the streams.
  session_.Shutdown();
  pumping_ = false;
  pump.join();
  http.Stop();
  close(fd);
  return kExitOk;
}

}  // namespace

int ServeMain(int argc, char** argv) {
  ServeOptions o = ParseServeOptions(argc, argv);
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) {
    fprintf(stderr, "hostsim: cannot find its own program file: %s\n", strerror(errno));
    return kExitOutputFailed;
  }
  o.session.exe.assign(exe, (size_t)n);
  signal(SIGPIPE, SIG_IGN);
  // A large block (a page's snapshot, as the worker that sends it copies it) goes back to the
  // system when freed: otherwise each worker thread's heap keeps the largest it ever had.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // As many connections as the open-files limit lets it take (see HttpLimits).
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
    setrlimit(RLIMIT_NOFILE, &files);
  }
  // Ctrl-C, SIGTERM and SIGHUP are taken by one thread of their own: the first ends the
  // session (its child is killed if it does not end within a second) and the server; a
  // second one ends the program at once, and the child with it (it dies with its parent).
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  Server server(std::move(o), NewToken());
  std::thread([stop, &server] {
    int sig = 0;
    sigwait(&stop, &sig);
    server.RequestStop();
    sigwait(&stop, &sig);
    fprintf(stderr, "hostsim serve: stopped at once\n");
    _exit(kExitOutputFailed);
  }).detach();
  return server.Run();
}

}  // namespace hostsim

#endif
