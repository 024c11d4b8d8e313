// The session child of hostsim serve, driven as the server drives it: the real hostsim started
// with the child argument and one end of a socket pair as descriptor 3, the real plug-ins, and
// the protocol's lines written and read by the test. The message kinds are spelled out here
// rather than taken from the program's header, so that the test holds the wire format fixed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "korvane_paths.h"
#include "serve_plugins.h"
#include "slide.h"
#include "testutil.h"

using nlohmann::json;
using testutil::Contains;
using testutil::TempDir;

namespace {

using servetest::kLibmenus;
using servetest::kPieAnswers;
using servetest::kSamplecmds;
using servetest::kUmlkit;

std::string PieAnswersText() {
  std::string s = "# PIECHART\n";
  for (const std::string& a : kPieAnswers) s += a + "\n";
  return s;
}

// A session child in a test directory of its own, with the server's end of its pipe.
class Child {
 public:
  Child() {
    const std::string dir = dir_.path();
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // As the server starts it: the pipe as descriptor 3, standard input and output on
      // /dev/null (standard error stays the test's, for what the child says when it fails).
      const int null_fd = open("/dev/null", O_RDWR);
      if (chdir(dir.c_str()) != 0) _exit(126);
      dup2(sv[1], 3);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      execl(korvane_paths::kHostsim, "hostsim", "--serve-session-child", (char*)nullptr);
      _exit(127);
    }
    close(sv[1]);
    fd_ = sv[0];
  }

  ~Child() {
    Close();
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The first line: the plug-ins, and optionally a restore.
  void Start(const std::vector<std::string>& plugins, const json& restore = nullptr) {
    json start = {{"plugins", plugins}, {"host_dir", ""}, {"mm", 1}};
    if (!restore.is_null()) start["restore"] = restore;
    Send(start);
  }

  void Send(const json& message) {
    const std::string line = message.dump() + "\n";
    ASSERT_EQ(write(fd_, line.data(), line.size()), (ssize_t)line.size());
  }
  void Answer(const std::string& line) { Send({{"t", "answer"}, {"line", line}}); }

  // The next message; null when the child closed its end or said nothing for 30 seconds.
  json Next() {
    for (;;) {
      const size_t nl = buffered_.find('\n');
      if (nl != std::string::npos) {
        json m = json::parse(buffered_.substr(0, nl));
        buffered_.erase(0, nl + 1);
        return m;
      }
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) return nullptr;
      char chunk[65536];
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return nullptr;
      buffered_.append(chunk, (size_t)n);
    }
  }

  // Every message up to and including the first of that kind; the test fails when the stream
  // ends before one.
  std::vector<json> Until(const std::string& kind) {
    std::vector<json> messages;
    for (;;) {
      json m = Next();
      if (m.is_null()) {
        ADD_FAILURE() << "the child ended or fell silent before a \"" << kind << "\" message";
        return messages;
      }
      messages.push_back(m);
      if (m.value("t", "") == kind) return messages;
    }
  }
  json Last(const std::string& kind) {
    std::vector<json> m = Until(kind);
    return m.empty() ? json() : m.back();
  }

  // Starts the plug-ins and gives back the ready message.
  json Ready(const std::vector<std::string>& plugins, const json& restore = nullptr) {
    Start(plugins, restore);
    return Last("ready");
  }

  // Every message until the child closes its end.
  std::vector<json> Rest() {
    std::vector<json> messages;
    for (json m; !(m = Next()).is_null();) messages.push_back(m);
    return messages;
  }

  const TempDir& dir() const { return dir_; }

  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // Its exit status, or 128 + the signal that ended it; -1 when it still runs after 30 s.
  int Wait() {
    for (int i = 0; i < 3000; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(10000);
    }
    return -1;
  }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int fd_ = -1;
  bool reaped_ = false;
  std::string buffered_;
};

std::vector<json> OfKind(const std::vector<json>& messages, const std::string& kind) {
  std::vector<json> of;
  for (const json& m : messages)
    if (m.value("t", "") == kind) of.push_back(m);
  return of;
}

std::vector<std::string> JournalHosts(const std::vector<json>& messages) {
  std::vector<std::string> notes;
  for (const json& m : OfKind(messages, "journal"))
    if (m["line"].contains("host")) notes.push_back(m["line"]["host"]);
  return notes;
}

// Runs PIECHART to its end with the answers that draw three slices; gives back what came.
std::vector<json> RunPie(Child& child) {
  child.Send({{"t", "run"}, {"command", "PIECHART"}});
  std::vector<json> all;
  for (const std::string& a : kPieAnswers) {
    std::vector<json> m = child.Until("ask");
    all.insert(all.end(), m.begin(), m.end());
    child.Answer(a);
  }
  std::vector<json> m = child.Until("done");
  all.insert(all.end(), m.begin(), m.end());
  return all;
}

TEST(ServeChild, SaysWhatThePluginsOfferAndRunsTheExitCallbacksOnQuit) {
  Child child;
  child.Start({kUmlkit, kSamplecmds});
  const std::vector<json> before = child.Until("ready");
  const json ready = before.back();
  // Loading is journaled as it happens, before the child is ready.
  EXPECT_EQ(JournalHosts(before), (std::vector<std::string>{"loaded", "calling ads_init_callback", "loaded",
                                                            "calling ads_init_callback"}));
  ASSERT_EQ(ready["plugins"].size(), 2u);
  EXPECT_EQ(ready["plugins"][0]["path"], kUmlkit);
  EXPECT_EQ(ready["plugins"][0]["registered"][0], "UML_INCHERITANCE");
  EXPECT_EQ(ready["plugins"][1]["registered"],
            json::array({"BARCHART", "PULSEZOOM", "CMD", "OFFS", "PIECHART", "HVLOGO"}));
  // Every function samplecmds exports is a registered command's, so none is listed apart.
  EXPECT_EQ(ready["plugins"][1]["exported"], json::array());
  ASSERT_EQ(ready["colors"].size(), 256u);
  EXPECT_EQ(ready["colors"][1], "#ff0000");

  child.Send({{"t", "quit"}});
  EXPECT_EQ(JournalHosts(child.Rest()), (std::vector<std::string>{"calling ads_exit_callback"}));
  EXPECT_EQ(child.Wait(), 0);
}

TEST(ServeChild, RunsACommandWithThePagesAnswersAndAsksAgainAfterABadOne) {
  Child child;
  child.Ready({kSamplecmds});
  child.Send({{"t", "run"}, {"command", "PIECHART"}});
  EXPECT_EQ(child.Until("started").back()["command"], "PIECHART");
  const json first = child.Last("ask");
  EXPECT_EQ(first["request"],
            (json{{"fn", "ads_get_double"}, {"prompt", "Enter radius of the pie:"}, {"takes", {"double", "cancel"}},
                  {"default", nullptr}, {"choices", json::array()}, {"rubber_band", false}, {"base", nullptr}}));

  struct Bad {
    std::string line;
    std::string problem;  // a part of what the reject says
  } bad[] = {
      {"bogus", "unknown answer \"bogus\""},
      {"point 1,2", "ads_get_double \"Enter radius of the pie:\" cannot take \"point 1,2\"; it takes double X or cancel"},
  };
  for (const Bad& b : bad) {
    child.Answer(b.line);
    const std::vector<json> m = child.Until("ask");
    ASSERT_EQ(OfKind(m, "reject").size(), 1u) << b.line;
    EXPECT_TRUE(Contains(OfKind(m, "reject")[0]["problem"], b.problem)) << OfKind(m, "reject")[0]["problem"];
    // The same request again, not described a second time.
    EXPECT_EQ(m.back(), (json{{"t", "ask"}, {"again", true}})) << b.line;
  }

  std::vector<json> all;
  for (const std::string& a : kPieAnswers) {
    child.Answer(a);
    std::vector<json> m = child.Until(a == kPieAnswers.back() ? "done" : "ask");
    all.insert(all.end(), m.begin(), m.end());
  }
  EXPECT_EQ(all.back(), (json{{"t", "done"}, {"command", "PIECHART"}}));
  const std::vector<json> drawing = OfKind(all, "drawing");
  ASSERT_EQ(drawing.size(), 1u);
  ASSERT_EQ(drawing[0]["changed"].size(), 3u);
  for (const json& e : drawing[0]["changed"]) EXPECT_EQ(e["type"], "pie");
  EXPECT_EQ(drawing[0]["changed"][0]["radius"], 12);
  EXPECT_EQ(drawing[0]["erased"], json::array());
}

TEST(ServeChild, ARubberBandPreviewsEachDragAndTheCommandEndsOnThePoint) {
  Child child;
  child.Ready({kUmlkit});
  child.Send({{"t", "run"}, {"command", "UML_INCHERITANCE"}});
  child.Last("ask");
  child.Answer("point 10,10");
  const json band = child.Last("ask");
  EXPECT_EQ(band["request"]["fn"], "ads_get_point2D_rb");
  EXPECT_EQ(band["request"]["rubber_band"], true);
  EXPECT_EQ(band["request"]["base"], json::array({10, 10, 0}));
  EXPECT_EQ(band["preview"], json::array());

  json last_preview;
  for (const char* drag : {"drag 30,20", "drag 60,40"}) {
    child.Answer(drag);
    const json again = child.Last("ask");
    EXPECT_EQ(again["again"], true);
    ASSERT_FALSE(again["preview"].empty()) << drag;
    // The arrow's shaft starts at the base point and its shapes change with the pointer.
    EXPECT_EQ(again["preview"][0]["points"][0], json::array({10, 10, 0}));
    EXPECT_NE(again["preview"], last_preview);
    last_preview = again["preview"];
  }
  child.Answer("point 60,40");
  const std::vector<json> end = child.Until("done");
  // Nothing of a drag enters the drawing: only the arrow of the final point.
  ASSERT_EQ(OfKind(end, "drawing").size(), 1u);
  EXPECT_EQ(OfKind(end, "drawing")[0]["changed"][0]["points"][0], json::array({10, 10, 0}));
}

TEST(ServeChild, WritesEveryDrawingFormatAsTheBatchRunDoes) {
  Child child;
  child.Ready({kSamplecmds});
  RunPie(child);
  const char* formats[] = {"json", "svg", "dxf", "sld"};
  int id = 10;
  for (const char* f : formats) {
    child.Send({{"t", "export"}, {"id", id}, {"format", f}, {"name", std::string("pie.") + f}});
    EXPECT_EQ(child.Last("exported"), (json{{"t", "exported"}, {"id", id}, {"ok", true}, {"problem", ""}})) << f;
    ++id;
  }
  // Each file is of its own format.
  EXPECT_EQ(testutil::ReadFile(child.dir() / "pie.json").rfind("{\"entities\":[\n{\"id\":1,\"type\":\"pie\"", 0), 0u);
  EXPECT_TRUE(Contains(testutil::ReadFile(child.dir() / "pie.svg"), "<svg "));
  EXPECT_EQ(testutil::ReadFile(child.dir() / "pie.dxf").rfind("  0\nSECTION\n  2\nHEADER\n", 0), 0u);
  const std::string slide = testutil::ReadFile(child.dir() / "pie.sld");
  EXPECT_TRUE(HasSlideId((const unsigned char*)slide.data(), slide.size()));
  child.Send({{"t", "export"}, {"id", 99}, {"format", "png"}, {"name", "pie.png"}});
  EXPECT_EQ(child.Last("exported"),
            (json{{"t", "exported"}, {"id", 99}, {"ok", false}, {"problem", "is of an unknown format png"}}));
  EXPECT_FALSE(testutil::Exists(child.dir() / "pie.png"));

  // The same drawing from a batch run, file by file.
  std::string answers;
  for (const std::string& a : kPieAnswers) answers += a + "\n";
  testutil::WriteFile(child.dir() / "pie.answers", answers);
  const testutil::RunResult batch =
      child.dir().Run({korvane_paths::kHostsim, "--answers", "pie.answers", "--drawing", "batch.json", "--svg", "batch.svg",
               "--dxf", "batch.dxf", "--sld", "batch.sld", kSamplecmds, "PIECHART"});
  ASSERT_TRUE(batch.exited && batch.exit_code == 0) << batch.err;
  for (const char* f : formats)
    EXPECT_EQ(testutil::ReadFile(child.dir() / (std::string("pie.") + f)), testutil::ReadFile(child.dir() / (std::string("batch.") + f)))
        << f;
}

TEST(ServeChild, WhileARequestWaitsItWritesAndCallsBackButRunsNothingElse) {
  Child child;
  child.Ready({kSamplecmds});
  child.Send({{"t", "run"}, {"command", "PIECHART"}});
  child.Last("ask");
  child.Send({{"t", "run"}, {"command", "BARCHART"}});
  EXPECT_EQ(child.Last("error"), (json{{"t", "error"}, {"text", "a command is running"}}));
  child.Send({{"t", "save_callback"}, {"id", 3}});
  const std::vector<json> saved = child.Until("exported");
  EXPECT_EQ(JournalHosts(saved), std::vector<std::string>{"calling ads_save_callback"});
  EXPECT_EQ(saved.back(), (json{{"t", "exported"}, {"id", 3}, {"ok", true}, {"problem", ""}}));
  child.Send({{"t", "export"}, {"id", 4}, {"format", "svg"}, {"name", "mid.svg"}});
  EXPECT_EQ(child.Last("exported")["ok"], true);
  EXPECT_TRUE(Contains(testutil::ReadFile(child.dir() / "mid.svg"), "<svg"));
  // The request still waits, and takes its answer.
  child.Answer("double 12");
  EXPECT_EQ(child.Last("ask")["request"]["prompt"], "Enter Number of pie segments:");
}

TEST(ServeChild, AnUnknownCommandIsAnErrorAndTheChildStaysReady) {
  Child child;
  child.Ready({kSamplecmds});
  child.Send({{"t", "run"}, {"command", "NOPE"}});
  const json error = child.Last("error");
  EXPECT_TRUE(Contains(error["text"], "unknown command NOPE")) << error;
  EXPECT_EQ(OfKind(RunPie(child), "done").size(), 1u);
}

TEST(ServeChild, ShowsEachLoadedMenuAndRunsAMenuItemAsAHostCommandScript) {
  Child child;
  child.Ready({kLibmenus});
  child.Send({{"t", "run"}, {"command", "LIBS"}});
  const std::vector<json> libs = child.Until("done");
  const std::vector<json> menus = OfKind(libs, "menu");
  ASSERT_EQ(menus.size(), 1u);
  const json& menu = menus[0]["menu"];
  EXPECT_EQ(menu["path"], "libs.mnu");
  EXPECT_EQ(menu["title"], "LIBS");
  EXPECT_EQ(menu["items"][0], (json{{"label", "Computing"}, {"command", "BLOCKLIB"}, {"input", {"BROWSE", "libs/comp/comp"}}}));

  struct Script {
    std::string label, text;
    bool changed;  // it drew or set the colour of new entities
  } scripts[] = {
      {"Trace", "TRACE\n0.5\n1,1\n20,1\nNil\n", true},
      {"Listed", "BLOCKLIB\nBROWSE\nlibs/x\n", false},
  };
  for (const Script& s : scripts) {
    child.Send({{"t", "script"}, {"label", s.label}, {"script", s.text}});
    const std::vector<json> m = child.Until("done");
    EXPECT_EQ(m.front(), (json{{"t", "started"}, {"command", s.label}})) << s.label;
    bool noted = false;
    for (const json& j : OfKind(m, "journal"))
      noted = noted || j["line"] == json{{"host", "command"}, {"name", s.label}, {"script", s.text}};
    EXPECT_TRUE(noted) << s.label;
    EXPECT_EQ(OfKind(m, "drawing").size(), s.changed ? 1u : 0u) << s.label;
    EXPECT_EQ(m.back(), (json{{"t", "done"}, {"command", s.label}, {"script", true}, {"changed", s.changed}})) << s.label;
  }
}

TEST(ServeChild, ARestoreReplaysTheCommandsQuietlyAndSendsOnlyTheDrawing) {
  Child child;
  child.Start({kSamplecmds}, {{"commands", {"PIECHART"}}, {"answers", PieAnswersText()}});
  const std::vector<json> before = child.Until("ready");
  EXPECT_TRUE(OfKind(before, "journal").empty()) << before.front();
  ASSERT_EQ(OfKind(before, "drawing").size(), 1u);
  EXPECT_EQ(OfKind(before, "drawing")[0]["changed"].size(), 3u);
  // After the restore the journal is sent again.
  child.Send({{"t", "run"}, {"command", "BARCHART"}});
  EXPECT_FALSE(OfKind(child.Until("ask"), "journal").empty());
}

TEST(ServeChild, ARestoreWithBadAnswersEndsWithTheAnswersErrorJournaled) {
  Child child;
  child.Start({kSamplecmds}, {{"commands", {"PIECHART"}}, {"answers", "bogus\n"}});
  const std::vector<json> all = child.Rest();
  ASSERT_EQ(all.size(), 1u) << all.size();
  EXPECT_EQ(all[0]["line"]["level"], "error");
  EXPECT_TRUE(Contains(all[0]["line"]["host"], "unknown answer \"bogus\"")) << all[0];
  EXPECT_EQ(child.Wait(), 3);
}

TEST(ServeChild, EndsWhenTheServerGoesAwayWhileARequestWaits) {
  Child child;
  child.Ready({kSamplecmds});
  child.Send({{"t", "run"}, {"command", "PIECHART"}});
  child.Last("ask");
  child.Close();
  EXPECT_EQ(child.Wait(), 0);
}

// What the page shows besides the drawing: the commands' functions and the host commands'
// texts for tooltips, the colour and layer of new entities, and a plug-in's screen drawing.
TEST(ServeChild, TellsTheSettingsTheScreenDrawingAndWhatCommandsDo) {
  Child child;
  child.Start({kSamplecmds});
  const std::vector<json> start = child.Until("ready");
  const json& ready = start.back();
  EXPECT_EQ(ready["plugins"][0]["functions"]["HVLOGO"], "hvlogo_command");
  EXPECT_EQ(ready["host_command_texts"]["LAYER"]["makes"], "the layer of the entities made after it");
  ASSERT_EQ(OfKind(start, "settings").size(), 1u);
  EXPECT_EQ(OfKind(start, "settings")[0], (json{{"t", "settings"}, {"color", 7}, {"layer", 0}}));

  child.Send({{"t", "run"}, {"command", "HVLOGO"}});
  const std::vector<json> logo = OfKind(child.Until("done"), "screen");
  ASSERT_EQ(logo.size(), 5u);
  EXPECT_EQ(logo[0]["item"], (json{{"shape", "bar"}, {"corners", {10, 10, 400, 120}}, {"color", 7}}));
  // Each line below the last: its height in the small font and 5 more.
  for (size_t i = 1; i < logo.size(); ++i) {
    EXPECT_EQ(logo[i]["item"]["shape"], "text");
    EXPECT_EQ(logo[i]["item"]["at"], (json{20, 35 + 17 * (int)(i - 1)}));
    EXPECT_EQ(logo[i]["item"]["color"], 3);
    EXPECT_EQ(logo[i]["item"]["height"], 12);
  }
  EXPECT_EQ(logo[1]["item"]["text"], "Korvane. CAD system for Linux OS.");

  // CMD leaves the colour magenta, by the host's COLOR.
  child.Send({{"t", "run"}, {"command", "CMD"}});
  child.Last("ask");
  child.Answer("point 0,0");
  // Before it asks to go on: the host's colour has changed.
  const std::vector<json> settings = OfKind(child.Until("ask"), "settings");
  child.Answer("string ");
  child.Until("done");
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(settings[0]["color"], 6);
}

// A refused answer is told twice: in the answers file's words for the journal, and in the
// page's words for the user.
TEST(ServeChild, ARefusalSpeaksThePagesWords) {
  Child child;
  child.Ready({kSamplecmds});
  struct Refused {
    const char* command;
    std::vector<std::string> before;  // the answers that reach the request
    std::string line;                 // the answer refused
    std::string shown;
  } cases[] = {
      {"BARCHART", {}, "int 99999999999",
       "Not taken: \"99999999999\" is not a whole number from -2147483648 to 2147483647."},
      {"BARCHART", {}, "point 1,2", "Not taken: this request takes a whole number or the default, not a point."},
      {"BARCHART", {"int 3"}, "kword DIAGONAL",
       "Not taken: \"DIAGONAL\" is not offered here; it offers HORIZONTAL or VERTICAL."},
      {"BARCHART", {"int 3", "kword VERTICAL"}, "point 1,nan", "Not taken: \"1,nan\" is not a point x,y of finite numbers."},
      {"OFFS", {}, "entity 99", "Not taken: the drawing has no entity 99."},
      {"CIRCLE", {"point 0,0"}, "double -1", "Not taken: it must be more than 0."},
  };
  for (const Refused& c : cases) {
    child.Send({{"t", "run"}, {"command", c.command}});
    child.Last("ask");
    for (const std::string& a : c.before) {
      child.Answer(a);
      child.Last("ask");
    }
    child.Answer(c.line);
    const std::vector<json> m = child.Until("ask");
    ASSERT_EQ(OfKind(m, "reject").size(), 1u) << c.line;
    EXPECT_EQ(OfKind(m, "reject")[0]["shown"], c.shown) << c.line;
    EXPECT_FALSE(OfKind(m, "reject")[0]["problem"].get<std::string>().empty()) << c.line;
    // The request waits again: a cancel ends the command.
    child.Answer("cancel");
    child.Until("done");
  }
}

}  // namespace
