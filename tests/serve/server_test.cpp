// hostsim serve as a program: its port, the JSON fields of every route, the bound of a body,
// and how long it and its plug-in child live when it is ended or killed. Each server runs in
// a scratch directory of its own and is spoken to over loopback HTTP.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "korvane_paths.h"
#include "testutil.h"

using nlohmann::json;
using testutil::Contains;
using testutil::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

// The plug-in every server here loads. The tests use its DRAW_LINE and SPIN commands and its save
// callback, which can be held.
const std::string kStallPlugin = KORVANE_STALL_PLUGIN;

// A connection to the server on loopback, or -1.
int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Bounds each recv on this socket to 40 seconds, so a server that never answers fails the test
  // instead of hanging it.
  timeval timeout{40, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons((uint16_t)port);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, (sockaddr*)&at, sizeof at) == 0) return fd;
  close(fd);
  return -1;
}

struct Reply {
  int status = 0;  // 0: no answer came
  std::string body;
};

// One request on a connection of its own.
Reply Http(int port, const std::string& method, const std::string& path, const std::string& headers,
           const std::string& body = "") {
  // Each early return hands this back with status 0, which no expected status equals.
  Reply reply;
  const int fd = Connect(port);
  if (fd < 0) return reply;
  // Connection: close has the server end the connection after its answer, which is how the read
  // loop below knows the reply is complete. The headers passed in must each end with their own
  // line break, as those of Page() do.
  const std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n" + headers + "Content-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  // Without MSG_NOSIGNAL, a server that has already closed the connection would end the whole test
  // program by SIGPIPE.
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != (ssize_t)request.size()) {
    close(fd);
    return reply;
  }
  std::string got;
  char chunk[65536];
  // Stops at the server's close, at an error or at the receive timeout; whatever came by then is
  // judged below.
  for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) got.append(chunk, (size_t)n);
  close(fd);
  if (got.rfind("HTTP/1.1 ", 0) != 0) return reply;
  // The status begins after the 9 characters of "HTTP/1.1 "; for "HTTP/1.1 200 OK", atoi reads 200
  // and stops at the blank.
  reply.status = atoi(got.c_str() + 9);
  const size_t end = got.find("\r\n\r\n");
  if (end != std::string::npos) reply.body = got.substr(end + 4);
  return reply;
}

// hostsim serve started in a scratch directory: its address as it printed it.
class Serve {
 public:
  // Returns once the server has printed its address, or with port 0 and a failure noted. Port "0"
  // lets the system choose, so tests do not compete for a fixed number.
  explicit Serve(const std::vector<std::string>& plugins, const std::string& port = "0") {
    int out[2];
    // Both ends close when the server is executed; only the copy that dup2 puts on descriptor 1
    // stays open in it.
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    std::vector<std::string> args = {korvane_paths::kHostsim, "serve", "--port", port};
    args.insert(args.end(), plugins.begin(), plugins.end());
    const std::string err = dir_ / "serve.err";
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir_.path().c_str()) != 0) _exit(127);
      dup2(out[1], 1);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(e, 2);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv fails. _exit leaves without running the exit handlers that the
      // fork copied from the test program.
      _exit(127);
    }
    // While the test held a write end of its own, the read below would never see the end of the
    // stream if the server died early.
    close(out[1]);
    std::string printed;
    char chunk[512];
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // "Ctrl-C" comes after the address and token in what the server prints, so once it is seen
    // both can be cut out whole, however the output was split into reads.
    while (Clock::now() < deadline && printed.find("Ctrl-C") == std::string::npos) {
      const ssize_t n = read(out[0], chunk, sizeof chunk);
      if (n <= 0) break;
      printed.append(chunk, (size_t)n);
    }
    close(out[0]);
    const size_t at = printed.find("http://127.0.0.1:");
    if (at == std::string::npos) {
      ADD_FAILURE() << "hostsim serve printed no address: " << printed << testutil::ReadFile(err);
      return;
    }
    port_ = atoi(printed.c_str() + at + 17);
    // The token is the 64 characters after "token=", which is itself 6 long.
    token_ = printed.substr(printed.find("token=") + 6, 64);
  }
  // The order counts. Shutdown wakes the reading thread from recv, the join waits for it, and only
  // then is the descriptor closed, so the thread never reads from a number that has been given to
  // something else. A thread still joinable when destroyed would end the program.
  ~Serve() {
    // Once Wait() has reaped the server its number may belong to another process, so it must not
    // be signalled again.
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (page_fd_ >= 0) shutdown(page_fd_, SHUT_RDWR);
    if (page_.joinable()) page_.join();
    if (page_fd_ >= 0) close(page_fd_);
  }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const TempDir& dir() const { return dir_; }
  // The headers of the controlling page "test".
  std::string Page() const { return "X-Korvane-Token: " + token_ + "\r\nX-Korvane-Client: test\r\n"; }
  Reply Post(const std::string& path, const std::string& body) const { return Http(port_, "POST", path, Page(), body); }
  // Opens the event stream of the page "test", which then controls the session, and reads it
  // until the session is ready; the stream stays open, read by a thread, as a page keeps it.
  void OpenPage() {
    // Kept in the object rather than a local, since the destructor needs it to stop the thread.
    page_fd_ = Connect(port_);
    ASSERT_GE(page_fd_, 0);
    const std::string get = "GET /events?client=test&token=" + token_ + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                            std::to_string(port_) + "\r\n\r\n";
    ASSERT_EQ(send(page_fd_, get.data(), get.size(), MSG_NOSIGNAL), (ssize_t)get.size());
    std::string seen;
    char chunk[65536];
    // Searches all that has come so far, not just the latest chunk, because the mark may be split
    // between two reads.
    for (ssize_t n; seen.find("\"ready\":true") == std::string::npos && (n = recv(page_fd_, chunk, sizeof chunk, 0)) > 0;)
      seen.append(chunk, (size_t)n);
    ASSERT_TRUE(Contains(seen, "\"ready\":true")) << seen;
    // Keeps emptying the socket so that the server's writes to the page do not stall on a full
    // buffer. The descriptor is copied in, so the thread touches no member. It ends when recv
    // gives nothing: at shutdown, at the server's close, or after 40 silent seconds.
    page_ = std::thread([fd = page_fd_] {
      char chunk[65536];
      while (recv(fd, chunk, sizeof chunk, 0) > 0) {
      }
    });
  }

  // Waits up to the timeout for the server to end; its wait status, or -1.
  int Wait(std::chrono::milliseconds timeout) {
    // Polls with WNOHANG, because a plain waitpid has no time limit. The result is the raw wait
    // status, to be read with WIFEXITED and its kin.
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  // The plug-in child, once it has started.
  pid_t Child() const {
    for (int i = 0; i < 500; ++i) {
      // The kernel lists here the children started by the server's main thread. An empty list
      // makes the extraction fail, and the loop looks again for about 5 seconds; 0 means none
      // appeared.
      std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
      pid_t child = 0;
      if (children >> child) return child;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string token_;
  // Set when Wait() has reaped the server.
  bool ended_ = false;
  int page_fd_ = -1;
  std::thread page_;
};

// The state letter of a process in /proc (R, S, Z...), or 0 when it is gone.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // The program's name stands in parentheses and may itself hold blanks or parentheses, so the
  // search is for the last one. In "12 (a) b) S 1" the state S is two characters after it.
  const size_t paren = line.rfind(')');
  return paren == std::string::npos || paren + 2 >= line.size() ? 0 : line[paren + 2];
}

// Gone, or a zombie that nobody reaps (its parent is gone).
bool Ended(pid_t pid, std::chrono::milliseconds within) {
  // The check comes before the clock is looked at, so even a limit of 0 ms looks once. It reads
  // /proc because waitpid works only for one's own children, and the plug-in child is the
  // server's.
  const auto deadline = Clock::now() + within;
  do {
    const char state = ProcessState(pid);
    if (state == 0 || state == 'Z' || state == 'X') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < deadline);
  return false;
}

void WaitForFile(const std::string& path) {
  // Looks up to 1000 times, 10 ms apart: about 10 seconds. A failed ASSERT leaves only this
  // helper, not the test that called it.
  for (int i = 0; i < 1000 && !testutil::Exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(testutil::Exists(path)) << path;
}

TEST(ServeServer, ASecondServerOnTheSamePortIsRefused) {
  Serve first({kStallPlugin});
  ASSERT_NE(first.port(), 0);
  const std::string port = std::to_string(first.port());
  TempDir dir;
  // If the second server did get the port it would run on, so the run is cut off and the check of
  // exited below fails.
  dir.options().timeout_seconds = 10;
  const testutil::RunResult second = dir.Run({korvane_paths::kHostsim, "serve", "--port", port, kStallPlugin});
  ASSERT_TRUE(second.exited) << "the second server ran on: " << second.out;
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_TRUE(Contains(second.err, "hostsim: cannot listen on 127.0.0.1 port " + port +
                                       ": Address already in use (--port 0 takes a free one)"))
      << second.err;
  // The refusal must not have disturbed the server that holds the port.
  EXPECT_EQ(Http(first.port(), "GET", "/api/stats", first.Page()).status, 200);
}

TEST(ServeServer, EveryFieldOfEveryRouteMustBeOfItsType) {
  Serve serve({kStallPlugin});
  // Post() speaks as client "test", so that page has to be in control before the requests are
  // judged.
  serve.OpenPage();
  struct Case {
    const char* route;
    const char* body;
    const char* reason;
  } cases[] = {
      {"/api/run", R"({"command":5})", R"(the field "command" must be a text)"},
      {"/api/run", R"({})", R"(the request lacks the field "command")"},
      {"/api/run", R"({"command":"DRAW_LINE","colour":1})", R"(a field "colour")"},
      {"/api/answer", R"({"line":["x"]})", R"(the field "line" must be a text)"},
      {"/api/answer", R"({})", R"(lacks the field "line")"},
      {"/api/answer", R"({"line":"x","id":1})", R"(a field "id")"},
      {"/api/move", R"({"x":"1","y":2})", R"(the field "x" must be a number)"},
      {"/api/move", R"({"x":1,"y":null})", R"(the field "y" must be a number)"},
      {"/api/move", R"({"x":1,"y":2,"move":"3"})", R"(the field "move" must be a whole number)"},
      {"/api/move", R"({"x":1,"y":2,"move":1.5})", R"(the field "move" must be a whole number)"},
      {"/api/move", R"({"y":2})", R"(lacks the field "x")"},
      {"/api/move", R"({"x":1})", R"(lacks the field "y")"},
      {"/api/move", R"({"x":1,"y":2,"z":3})", R"(a field "z")"},
      {"/api/menu", R"({"path":1,"index":0})", R"(the field "path" must be a text)"},
      {"/api/menu", R"({"path":"m","index":-1})", R"(the field "index" must be a whole number from 0)"},
      {"/api/menu", R"({"path":"m","index":"0"})", R"(the field "index" must be a whole number from 0)"},
      {"/api/menu", R"({"index":0})", R"(lacks the field "path")"},
      {"/api/menu", R"({"path":"m"})", R"(lacks the field "index")"},
      {"/api/menu", R"({"path":"m","index":0,"item":0})", R"(a field "item")"},
      {"/api/save", R"({"name":5})", R"(the field "name" must be a text)"},
      {"/api/save", R"({"name":"s","overwrite":"yes"})", R"(the field "overwrite" must be true or false)"},
      {"/api/save", R"({})", R"(lacks the field "name")"},
      {"/api/save", R"({"name":"s","format":"svg"})", R"(a field "format")"},
      {"/api/export", R"({"name":true,"format":"svg"})", R"(the field "name" must be a text)"},
      {"/api/export", R"({"name":"e","format":5})", R"(the field "format" must be a text)"},
      {"/api/export", R"({"name":"e","format":"svg","overwrite":1})", R"(the field "overwrite" must be true or false)"},
      {"/api/export", R"({"format":"svg"})", R"(lacks the field "name")"},
      {"/api/export", R"({"name":"e"})", R"(lacks the field "format")"},
      {"/api/export", R"({"name":"e","format":"svg","to":"x"})", R"(a field "to")"},
      {"/api/restart", R"({"restore":"no"})", R"(the field "restore" must be true or false)"},
      {"/api/restart", R"({"restore":true,"now":1})", R"(a field "now")"},
      {"/api/open", R"({"name":{}})", R"(the field "name" must be a text)"},
      {"/api/open", R"({})", R"(lacks the field "name")"},
      {"/api/open", R"({"name":"d.json","as":"x"})", R"(a field "as")"},
      {"/api/control", R"({"client":"x"})", R"(a field "client")"},
      {"/api/stats/reset", R"({"all":true})", R"(a field "all")"},
  };
  // Every body breaks one rule for its route: a value of the wrong type or range, a required field
  // left out, or a field the route does not know. The reason is only a part of the error text, so
  // the wording around it may change.
  for (const Case& c : cases) {
    const Reply r = serve.Post(c.route, c.body);
    EXPECT_EQ(r.status, 400) << c.route << " " << c.body << ": " << r.body;
    // With exceptions turned off, a body that does not parse gives a value that is no object;
    // is_object() is tested first so that the lookups after it are not tried on such a value.
    const json reply = json::parse(r.body, nullptr, false);
    EXPECT_TRUE(reply.is_object() && reply["ok"] == false && Contains(reply.value("error", ""), c.reason))
        << c.route << " " << c.body << ": " << r.body;
  }
  for (const char* route : {"/api/run", "/api/answer", "/api/move", "/api/menu", "/api/save", "/api/export",
                            "/api/restart", "/api/open", "/api/control", "/api/stats/reset"})
    for (const char* body : {"not json", "[1,2]", "\"text\"", "{\"command\":"}) {
      // Two of these bodies are valid JSON, an array and a text, so parsing alone is not enough to
      // pass; the other two do not parse.
      const Reply r = serve.Post(route, body);
      EXPECT_EQ(r.status, 400) << route << " " << body;
      EXPECT_TRUE(Contains(r.body, "the request is not a JSON object")) << route << " " << body << ": " << r.body;
    }
  // A field that may be left out takes its default; a route without fields takes no body.
  EXPECT_EQ(serve.Post("/api/move", R"({"x":1,"y":2})").status, 200);
  EXPECT_EQ(serve.Post("/api/stats/reset", "").status, 200);
}

TEST(ServeServer, ABodyBeyondTheBoundOfItsRouteIsRefusedUnread) {
  Serve serve({kStallPlugin});
  serve.OpenPage();
  // 40 * 1024 is 40960 characters, beyond the 32768 bytes that the answer route takes.
  const std::string line(40 * 1024, 'a');
  const Reply answer = serve.Post("/api/answer", "{\"line\":\"" + line + "\"}");
  EXPECT_EQ(answer.status, 413) << answer.body;
  EXPECT_TRUE(Contains(answer.body, "at most 32768 bytes")) << answer.body;
  // 8192 characters would fit within the answer route's bound, so a 413 here shows that the run
  // route has a smaller one of its own.
  const Reply run = serve.Post("/api/run", "{\"command\":\"" + std::string(8 * 1024, 'A') + "\"}");
  EXPECT_EQ(run.status, 413) << run.body;
  // An answer of the longest length the session takes still fits.
  EXPECT_EQ(serve.Post("/api/answer", "{\"line\":\"" + std::string(4000, 'a') + "\"}").status, 409);
}

TEST(ServeServer, AKilledServerTakesItsSpinningChildAlong) {
  Serve serve({kStallPlugin});
  serve.OpenPage();
  const pid_t child = serve.Child();
  ASSERT_GT(child, 0);
  ASSERT_EQ(serve.Post("/api/run", R"({"command":"SPIN"})").status, 200);
  // The post may return before the child is seen running, so its state is polled for up to about 2
  // seconds. R shows that it is using the processor, not sleeping on its pipe where it would
  // notice the server's end at once.
  for (int i = 0; i < 200 && ProcessState(child) != 'R'; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(ProcessState(child), 'R');
  // SIGKILL cannot be caught, so the server gets no chance to end the child itself.
  kill(serve.pid(), SIGKILL);
  // Also reaps the server, so its destructor will not signal that number again.
  ASSERT_NE(serve.Wait(std::chrono::seconds(5)), -1);
  EXPECT_TRUE(Ended(child, std::chrono::seconds(5))) << "the child " << child << " still runs";
  // When the expectation above has failed, this keeps the spinning process from outliving the
  // test.
  if (!Ended(child, std::chrono::milliseconds(0))) kill(child, SIGKILL);
}

// Ends a server while its save waits on the plug-in's save callback: the first signal ends it
// (and the child, which does not answer) within two seconds, a second one at once.
TEST(ServeServer, ASignalWhileASaveWaitsOnThePlugInEndsTheServerSoon) {
  // Each round has a server and directory of its own, since the signals end the server.
  for (const bool twice : {false, true}) {
    Serve serve({kStallPlugin});
    serve.OpenPage();
    const pid_t child = serve.Child();
    ASSERT_GT(child, 0);
    // Must be there before the save is posted, or the callback would have nothing to hold it.
    testutil::WriteFile(serve.dir() / "hold-save", "");
    // The post does not return while the save is held, so it runs on a thread of its own and
    // leaves this one free to send the signals.
    auto save = std::async(std::launch::async, [&] { return serve.Post("/api/save", R"({"name":"held"})"); });
    // Signals sent before the callback is holding would test an idle server instead.
    WaitForFile(serve.dir() / "save-held");
    const auto signalled = Clock::now();
    kill(serve.pid(), SIGINT);
    std::chrono::milliseconds bound(2000);
    if (twice) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kill(serve.pid(), SIGINT);
      // Counted from the first signal, so the 600 ms include the 100 ms pause and leave about 500
      // for the second signal to work.
      bound = std::chrono::milliseconds(600);
    }
    // Waits far beyond the bound, so that a server that is merely slow is reported with the time
    // it took.
    const int status = serve.Wait(std::chrono::seconds(40));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
    ASSERT_NE(status, -1);
    EXPECT_LT(took.count(), bound.count()) << (twice ? "two signals" : "one signal") << ", in ms";
    // The server must leave by an exit of its own, not be ended by the signal's default action.
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_TRUE(Ended(child, std::chrono::seconds(2))) << "the child " << child << " still runs";
    // The server's end closes the connection, which lets the post return; its reply is not looked
    // at, as the save may never have been answered.
    save.wait();
    unlink((serve.dir() / "hold-save").c_str());
  }
}

}  // namespace
