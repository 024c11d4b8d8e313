// hostsim serve: a web server on the loopback address whose page is the host. Every request
// must carry the session's token and come from the page's own origin; the plug-ins run in a
// child process (child.cpp) that the Session drives.
#include "serve.h"

#include <cstdio>

#ifndef KORVANE_HAVE_SERVE

namespace hostsim {

int ServeMain(int, char**) {
  fprintf(stderr,
          "hostsim: this hostsim was built without the browser host (hostsim serve needs Debian's "
          "libcpp-httplib-dev at build time)\n");
  return 2;
}

}  // namespace hostsim

#else

#include <getopt.h>
#include <malloc.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "exitstatus.h"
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
    "It runs until it is interrupted (Ctrl-C); the session's exit callbacks run then.\n";

struct ServeOptions {
  SessionConfig session;
  int port = 8642;
  std::string listen = "127.0.0.1";
};

[[noreturn]] void ServeUsage(const std::string& problem) {
  fprintf(stderr, "hostsim: %s\n%s", problem.c_str(), kServeUsage);
  exit(kExitUsage);
}

ServeOptions ParseServeOptions(int argc, char** argv) {
  enum { kPort = 1000, kListen, kHostDir, kLibDir, kMm };
  static const struct option kLong[] = {{"port", required_argument, nullptr, kPort},
                                        {"listen", required_argument, nullptr, kListen},
                                        {"host-dir", required_argument, nullptr, kHostDir},
                                        {"lib-dir", required_argument, nullptr, kLibDir},
                                        {"mm", required_argument, nullptr, kMm},
                                        {"help", no_argument, nullptr, 'h'},
                                        {nullptr, 0, nullptr, 0}};
  ServeOptions o;
  opterr = 0;
  optind = 1;
  int c, index = 0;
  while ((c = getopt_long(argc, argv, "+:h", kLong, &index)) != -1) {
    const std::string value = optarg ? optarg : "";
    if (optarg != nullptr && value.empty()) ServeUsage(std::string("option --") + kLong[index].name + " needs a value");
    switch (c) {
      case kPort: {
        char* end = nullptr;
        const long p = strtol(value.c_str(), &end, 10);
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
      case ':': ServeUsage(std::string("option ") + argv[optind - 1] + " needs a value");
      default: ServeUsage(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  if (optind >= argc) ServeUsage("no plug-in given");
  for (int i = optind; i < argc; ++i) {
    const std::string path = argv[i];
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
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// Compares in time that does not depend on where the texts differ.
bool SameToken(const std::string& given, const std::string& token) {
  unsigned char diff = given.size() == token.size() ? 0 : 1;
  for (size_t i = 0; i < token.size(); ++i) diff |= (unsigned char)(token[i] ^ (i < given.size() ? given[i] : 0));
  return diff == 0;
}

class Server {
 public:
  Server(ServeOptions options, std::string token)
      : options_(std::move(options)), token_(std::move(token)), session_(options_.session) {}

  int Run();
  void Stop() { http_.stop(); }

 private:
  bool Allowed(const httplib::Request& req, std::string* why) const;
  void Routes();
  // A POST of the controlling page: its JSON body, or an error already answered.
  bool Body(const httplib::Request& req, httplib::Response& res, Json* body);
  void Reply(httplib::Response& res, const Outcome& o);
  std::string Page() const;

  ServeOptions options_;
  const std::string token_;
  Session session_;
  httplib::Server http_;
  int port_ = 0;
  std::vector<std::string> hosts_;  // the Host header values that name this server
};

bool Server::Allowed(const httplib::Request& req, std::string* why) const {
  // The Host header must name this server (a page of another name that resolves here, by DNS
  // rebinding, does not); an Origin must be the page's own; a browser's fetch from another
  // site is refused by its Sec-Fetch-Site; and the token must be there.
  const std::string host = req.get_header_value("Host");
  bool host_ok = false;
  for (const std::string& h : hosts_) host_ok = host_ok || host == h;
  if (!host_ok) {
    *why = "this server answers only to its own address";
    return false;
  }
  if (req.has_header("Origin")) {
    const std::string origin = req.get_header_value("Origin");
    bool origin_ok = false;
    for (const std::string& h : hosts_) origin_ok = origin_ok || origin == "http://" + h;
    if (!origin_ok) {
      *why = "requests from other pages are refused";
      return false;
    }
  }
  const std::string site = req.get_header_value("Sec-Fetch-Site");
  if (!site.empty() && site != "same-origin" && site != "none") {
    *why = "requests from other pages are refused";
    return false;
  }
  std::string given = req.get_header_value("X-Korvane-Token");
  if (given.empty()) given = req.get_param_value("token");
  if (!SameToken(given, token_)) {
    *why = "this needs the token of the address that hostsim serve printed";
    return false;
  }
  return true;
}

void Server::Reply(httplib::Response& res, const Outcome& o) {
  res.status = o.status;
  Json body = o.extra;
  body["ok"] = o.status == 200;
  if (!o.message.empty()) body[o.status == 200 ? "message" : "error"] = o.message;
  res.set_content(JsonLine(body), "application/json");
}

bool Server::Body(const httplib::Request& req, httplib::Response& res, Json* body) {
  *body = Json::parse(req.body, nullptr, false);
  if (body->is_discarded() || !body->is_object()) {
    Reply(res, {400, "the request is not a JSON object"});
    return false;
  }
  if (!session_.Controls(req.get_header_value("X-Korvane-Client"))) {
    Reply(res, {409, "the session is in use in another page: this one only watches"});
    return false;
  }
  return true;
}

std::string Server::Page() const {
  std::string page = kIndexHtml;
  auto put = [&page](const std::string& marker, const std::string& text) {
    const size_t at = page.find(marker);
    if (at != std::string::npos) page.replace(at, marker.size(), text);
  };
  put("/*STYLE*/", kStyleCss);
  put("/*SCRIPT*/", kAppJs);
  return page;
}

void Server::Routes() {
  http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    std::string why;
    if (Allowed(req, &why)) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("hostsim serve: " + why + "\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  const std::string page = Page();
  http_.Get("/", [page](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                   "img-src data:; connect-src 'self'; frame-ancestors 'none'");
    res.set_header("X-Frame-Options", "DENY");
    res.set_content(page, "text/html; charset=utf-8");
  });
  http_.Get("/events", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string client = req.get_param_value("client");
    if (client.empty() || client.size() > 64) {
      Reply(res, {400, "a page names itself with client="});
      return;
    }
    session_.Connect(client);
    auto seq = std::make_shared<uint64_t>(0);
    auto fresh = std::make_shared<bool>(true);
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, client, seq, fresh](size_t, httplib::DataSink& sink) {
          if (*fresh) {
            *fresh = false;
            const std::string snap = session_.Snapshot(seq.get());
            return sink.write(snap.data(), snap.size());
          }
          std::vector<Event> events;
          if (!session_.WaitEvents(seq.get(), &events, std::chrono::milliseconds(1000))) {
            if (session_.ShuttingDown()) return false;
            *fresh = true;  // it fell behind: a new snapshot
            return true;
          }
          if (events.empty()) {
            static const char kKeepAlive[] = ": still here\n\n";
            return sink.write(kKeepAlive, sizeof kKeepAlive - 1);
          }
          const bool controls = session_.Controls(client);
          for (const Event& e : events) {
            if (!sink.write(e.text.data(), e.text.size())) return false;
            if (controls && e.move_arrival) session_.RecordLatency(*e.move_arrival);
          }
          return true;
        },
        [this, client](bool) { session_.Disconnect(client); });
  });
  http_.Post("/api/run", [this](const httplib::Request& req, httplib::Response& res) {
    Json b;
    if (Body(req, res, &b)) Reply(res, session_.Run(b.value("command", "")));
  });
  http_.Post("/api/answer", [this](const httplib::Request& req, httplib::Response& res) {
    Json b;
    if (Body(req, res, &b)) Reply(res, session_.Answer(b.value("line", "")));
  });
  http_.Post("/api/move", [this](const httplib::Request& req, httplib::Response& res) {
    Json b;
    if (!Body(req, res, &b)) return;
    if (!b["x"].is_number() || !b["y"].is_number()) return Reply(res, {400, "a move needs x and y"});
    Reply(res, session_.Move(b["x"].get<double>(), b["y"].get<double>(), b.value("move", 0L)));
  });
  http_.Post("/api/menu", [this](const httplib::Request& req, httplib::Response& res) {
    Json b;
    if (!Body(req, res, &b)) return;
    if (!b["index"].is_number_unsigned()) return Reply(res, {400, "a menu item needs its index"});
    Reply(res, session_.MenuItem(b.value("path", ""), b["index"].get<size_t>()));
  });
  http_.Post("/api/save", [this](const httplib::Request& req, httplib::Response& res) {
    Json b;
    if (Body(req, res, &b)) Reply(res, session_.Save(b.value("name", ""), b.value("overwrite", false)));
  });
  http_.Post("/api/export", [this](const httplib::Request& req, httplib::Response& res) {
    Json b;
    if (Body(req, res, &b))
      Reply(res, session_.Export(b.value("name", ""), b.value("format", ""), b.value("overwrite", false)));
  });
  http_.Post("/api/restart", [this](const httplib::Request& req, httplib::Response& res) {
    Json b;
    if (Body(req, res, &b)) Reply(res, session_.Restart(b.value("restore", true)));
  });
  http_.Post("/api/open", [this](const httplib::Request& req, httplib::Response& res) {
    Json b;
    if (Body(req, res, &b)) Reply(res, session_.Open(b.value("name", "")));
  });
  http_.Post("/api/control", [this](const httplib::Request& req, httplib::Response& res) {
    Reply(res, session_.TakeControl(req.get_header_value("X-Korvane-Client")));
  });
  // Older journal lines than a page holds: ?before=N&count=M (at most 5,000).
  http_.Get("/api/journal", [this](const httplib::Request& req, httplib::Response& res) {
    const unsigned long long before = strtoull(req.get_param_value("before").c_str(), nullptr, 10);
    const unsigned long long count = strtoull(req.get_param_value("count").c_str(), nullptr, 10);
    res.set_header("Cache-Control", "no-store");
    res.set_content(session_.JournalLines((size_t)before, (size_t)std::min(count, 5000ULL)), "application/json");
  });
  http_.Get("/api/stats", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(JsonLine(session_.Stats()), "application/json");
  });
  http_.Post("/api/stats/reset", [this](const httplib::Request&, httplib::Response& res) {
    session_.ResetStats();
    Reply(res, {});
  });
}

int Server::Run() {
  // Enough workers for two pages' event streams and their requests at once.
  http_.new_task_queue = [] { return new httplib::ThreadPool(16); };
  http_.set_keep_alive_max_count(100000);
  http_.set_keep_alive_timeout(2);
  http_.set_tcp_nodelay(true);
  Routes();
  port_ = options_.port == 0 ? http_.bind_to_any_port(options_.listen)
                             : (http_.bind_to_port(options_.listen, options_.port) ? options_.port : -1);
  if (port_ < 0) {
    fprintf(stderr, "hostsim: cannot listen on %s port %d: %s (--port 0 takes a free one)\n",
            options_.listen.c_str(), options_.port, strerror(errno));
    return kExitOutputFailed;
  }
  const std::string p = std::to_string(port_);
  const bool v6 = options_.listen.find(':') != std::string::npos;
  const std::string shown = v6 ? "[" + options_.listen + "]" : options_.listen;
  hosts_ = {"127.0.0.1:" + p, "localhost:" + p, "[::1]:" + p, shown + ":" + p};
  session_.Start(false);
  if (options_.listen != "127.0.0.1" && options_.listen != "::1" && options_.listen != "localhost")
    fprintf(stderr, "hostsim: warning: listening on %s: whoever reaches it with the token drives the plug-ins\n",
            options_.listen.c_str());
  printf("hostsim serve: open http://%s:%d/?token=%s\n", shown.c_str(), port_, token_.c_str());
  printf("hostsim serve: %zu plug-in%s; files are written into the working directory; Ctrl-C ends it\n",
         options_.session.plugins.size(), options_.session.plugins.size() == 1 ? "" : "s");
  fflush(stdout);
  const bool listened = http_.listen_after_bind();
  session_.Shutdown();
  return listened ? kExitOk : kExitOutputFailed;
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
  // Ctrl-C and SIGTERM are taken by one thread of their own, which stops the server.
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
    server.Stop();
  }).detach();
  return server.Run();
}

}  // namespace hostsim

#endif
