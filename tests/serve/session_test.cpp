// The session of hostsim serve without its web server: the Session drives the real child with
// the real plug-ins, a page is a client id and the event stream it reads, and the saved files
// are checked against a batch run of the replay line they give.
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "korvane_paths.h"
#include "serve_plugins.h"
#include "session.h"
#include "testutil.h"

using hostsim::Outcome;
using hostsim::Session;
using hostsim::SessionConfig;
using nlohmann::json;
using testutil::Contains;
using testutil::TempDir;

namespace {

using servetest::kLibmenus;
using servetest::kPieAnswers;
using servetest::kSamplecmds;
using servetest::kUmlkit;

// The session writes into the working directory: the test's own, for the test's time.
class InDir {
 public:
  explicit InDir(const std::string& dir) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) old_ = cwd;
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~InDir() { EXPECT_EQ(chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

SessionConfig Config(const std::vector<std::string>& plugins) {
  SessionConfig c;
  c.plugins = plugins;
  c.exe = korvane_paths::kHostsim;
  return c;
}

// What one page reads of the event stream.
class Page {
 public:
  Page(Session& session, const std::string& id) : session_(session), id_(id) {
    session_.Connect(id_);
    session_.Snapshot(&seq_);
  }
  ~Page() { session_.Disconnect(id_); }

  // The events up to and including the first one that matches; the test fails when none
  // comes within 30 seconds.
  std::vector<json> Until(const std::function<bool(const json&)>& match) {
    std::vector<json> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      std::vector<hostsim::Event> events;
      if (!session_.WaitEvents(&seq_, &events, std::chrono::milliseconds(200))) break;
      for (const hostsim::Event& e : events) {
        // Server-Sent Events text: "data: JSON\n\n".
        seen.push_back(json::parse(e.text.substr(6)));
        if (match(seen.back())) return seen;
      }
    }
    ADD_FAILURE() << "no such event came; the last: " << (seen.empty() ? json() : seen.back());
    return seen;
  }
  std::vector<json> UntilKind(const std::string& t) {
    return Until([&](const json& e) { return e["t"] == t; });
  }
  // Until the session is ready and runs nothing.
  std::vector<json> UntilIdle() {
    return Until([](const json& e) {
      return e["t"] == "state" && e["state"]["ready"] == true && e["state"]["running"] == "";
    });
  }

 private:
  Session& session_;
  std::string id_;
  uint64_t seq_ = 0;
};

// A session started in a test directory of its own, with one page at the controls.
struct Started {
  explicit Started(const std::vector<std::string>& plugins) : in(dir.path()), s(Config(plugins)) {
    s.Start(false);
    page.emplace(s, "page");
    page->UntilIdle();
  }
  TempDir dir;
  InDir in;
  Session s;
  std::optional<Page> page;
};

// Runs a command and gives each of its requests the next answer, as the page does; gives
// back the events from the last answer on.
std::vector<json> RunWith(Session& s, Page& page, const std::string& command, const std::vector<std::string>& answers) {
  EXPECT_EQ(s.Run(command).status, 200) << command;
  for (const std::string& a : answers) {
    page.UntilKind("request");
    const Outcome o = s.Answer(a);
    EXPECT_EQ(o.status, 200) << a << ": " << o.message;
  }
  return page.UntilIdle();
}

// What an outcome adds for the page, as the page reads it.
json Extra(const Outcome& o) { return json::parse(o.extra.dump()); }

std::vector<json> OfKind(const std::vector<json>& events, const std::string& t) {
  std::vector<json> of;
  for (const json& e : events)
    if (e["t"] == t) of.push_back(e);
  return of;
}

TEST(ServeSession, ASavedSessionReplaysInBatchModeToTheSameDrawing) {
  Started started({kUmlkit, kSamplecmds});
  Session& s = started.s;
  Page& page = *started.page;
  const TempDir& dir = started.dir;
  RunWith(s, page, "PIECHART", kPieAnswers);
  // A rubber band: the page's pointer move is a drag of the record, which the replay repeats.
  ASSERT_EQ(s.Run("UML_INCHERITANCE").status, 200);
  page.UntilKind("request");
  ASSERT_EQ(s.Answer("point 10,10").status, 200);
  page.UntilKind("request");
  ASSERT_EQ(s.Move(30, 20, 1).status, 200);
  page.UntilKind("preview");
  ASSERT_EQ(s.Answer("point 60,40").status, 200);
  page.UntilIdle();

  const Outcome saved = s.Save("hand", false);
  ASSERT_EQ(saved.status, 200) << saved.message;
  EXPECT_EQ(saved.message, "saved hand.answers, hand.jsonl and hand.json");
  EXPECT_FALSE(Extra(saved).contains("unreplayed"));
  const std::string answers = testutil::ReadFile(dir / "hand.answers");
  EXPECT_TRUE(Contains(answers,
                       "# PIECHART\ndouble 12\nint 3\npoint 150,30\ndouble 50\ndouble 30\ndouble 20\n"
                       "# UML_INCHERITANCE\npoint 10,10\ndrag 30,20\npoint 60,40\n"))
      << answers;
  // The journal file holds the journal lines the page was shown, one a line.
  EXPECT_TRUE(Contains(testutil::ReadFile(dir / "hand.jsonl"), "{\"host\":\"command\",\"name\":\"UML_INCHERITANCE\"}\n"));

  // The replay line is a shell command line; run as it stands, it makes the same drawing.
  const std::string replay = Extra(saved)["replay"];
  EXPECT_EQ(replay.substr(0, replay.find(' ')), korvane_paths::kHostsim) << "the replay runs the session's own hostsim";
  EXPECT_TRUE(Contains(answers, "# replay: " + replay + "\n"));
  const testutil::RunResult run =
      dir.Run({"/bin/sh", "-c", "exec \"$0\" " + replay.substr(replay.find(' ') + 1), korvane_paths::kHostsim});
  ASSERT_TRUE(run.exited && run.exit_code == 0) << run.err;
  EXPECT_EQ(testutil::ReadFile(dir / "hand.replayed.json"), testutil::ReadFile(dir / "hand.json"));

  // Saved files are not written over unless asked.
  const Outcome again = s.Save("hand", false);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(Extra(again)["existing"], json::array({"hand.answers", "hand.jsonl", "hand.json"}));
  EXPECT_EQ(s.Save("hand", true).status, 200);
}

TEST(ServeSession, ARefusedAnswerLeavesTheRequestWaitingForAnother) {
  Started started({kSamplecmds});
  Session& s = started.s;
  Page& page = *started.page;
  const TempDir& dir = started.dir;
  ASSERT_EQ(s.Run("PIECHART").status, 200);
  const json asked = page.UntilKind("request").back()["request"];
  ASSERT_EQ(s.Answer("point 1,2").status, 200);
  const std::vector<json> events = page.UntilKind("request");
  ASSERT_EQ(OfKind(events, "reject").size(), 1u);
  EXPECT_EQ(events.back()["request"], asked);
  // The page answers again; the refused answer is not part of the record.
  ASSERT_EQ(s.Answer("double 12").status, 200);
  for (const char* a : {"int 3", "point 150,30", "double 50", "double 30", "double 20"}) {
    page.UntilKind("request");
    ASSERT_EQ(s.Answer(a).status, 200) << a;
  }
  page.UntilIdle();
  ASSERT_EQ(s.Save("pie", false).status, 200);
  const std::string answers = testutil::ReadFile(dir / "pie.answers");
  EXPECT_TRUE(Contains(answers, "# PIECHART\ndouble 12\nint 3\n")) << answers;
  EXPECT_FALSE(Contains(answers, "point 1,2")) << answers;
}

TEST(ServeSession, ARestartReplaysTheCommandsAndTheMenuItemsOfHostCommands) {
  Started started({kSamplecmds, kLibmenus});
  Session& s = started.s;
  Page& page = *started.page;
  const TempDir& dir = started.dir;
  testutil::WriteFile(dir / "architectural_libs.mnu",
                      "\n\n\n\n#GEOMETRY 610 25 148 253\n#TITLE SCRIPTS\n\n*Trace TRACE\n0.5\n1,1\n20,1\nNil\n"
                      "*Listed BLOCKLIB\nBROWSE\nlibs/x\n");
  RunWith(s, page, "PIECHART", kPieAnswers);
  const std::vector<json> menus = OfKind(RunWith(s, page, "ARCHIT", {}), "menu");
  ASSERT_EQ(menus.size(), 1u);
  const std::string path = menus[0]["menu"]["path"];
  for (size_t item : {0, 1}) {
    ASSERT_EQ(s.MenuItem(path, item).status, 200) << item;
    page.UntilIdle();
  }
  EXPECT_EQ(s.MenuItem(path, 2).status, 404);

  // The menu items run again as MENU:LABEL, so nothing is left out.
  const Outcome saved = s.Save("scripted", false);
  ASSERT_EQ(saved.status, 200) << saved.message;
  EXPECT_FALSE(Extra(saved).contains("unreplayed")) << Extra(saved);
  EXPECT_TRUE(Contains(Extra(saved)["replay"], " PIECHART ARCHIT MENU:Trace MENU:Listed")) << Extra(saved)["replay"];

  uint64_t seq = 0;
  const json before = json::parse(s.Snapshot(&seq).substr(6));
  EXPECT_EQ(before["entities"].size(), 4u);  // three slices and the trace
  const Outcome restarted = s.Restart(true);
  EXPECT_EQ(restarted.message, "") << restarted.message;
  page.UntilIdle();
  const json after = json::parse(s.Snapshot(&seq).substr(6));
  EXPECT_EQ(after["entities"], before["entities"]);
  EXPECT_EQ(after["state"]["commands"], 4);

  // A restart with nothing restored begins an empty record.
  s.Restart(false);
  page.UntilIdle();
  EXPECT_EQ(json::parse(s.Snapshot(&seq).substr(6))["state"]["commands"], 0);
}

TEST(ServeSession, ExportsWritePlainNamesInTheWorkingDirectoryOnly) {
  Started started({kSamplecmds});
  Session& s = started.s;
  const TempDir& dir = started.dir;
  struct Case {
    std::string name, format;
    int status;
    std::string file;  // written when the status is 200
  } cases[] = {
      {"pic", "svg", 200, "pic.svg"},
      {"pic", "dxf", 200, "pic.dxf"},
      {"pic", "sld", 200, "pic.sld"},
      {"pic", "json", 400, ""},
      {"pic", "png", 400, ""},
      {"../pic", "svg", 400, ""},
      {".hidden", "svg", 400, ""},
      {"pic", "svg", 409, ""},  // exists already
  };
  for (const Case& c : cases) {
    const Outcome o = s.Export(c.name, c.format, false);
    EXPECT_EQ(o.status, c.status) << c.name << " " << c.format << ": " << o.message;
    if (c.status == 200) {
      EXPECT_TRUE(testutil::Exists(dir / c.file)) << c.file;
    }
  }
  EXPECT_EQ(s.Export("pic", "png", false).message, "export writes svg, dxf or sld");
  EXPECT_EQ(testutil::ListDir(dir.path()), (std::vector<std::string>{"pic.dxf", "pic.sld", "pic.svg"}));
}

}  // namespace

// Typed relative and polar points are resolved by the host and recorded as the absolute points
// they came to; UNDO and REDO are commands of the record. A few commands, one undone, redone
// and undone again, an erase undone: the saved replay line makes the same drawing byte for
// byte, and the page is told of each entity that comes back.
TEST(ServeSession, RelativePointsAndUndoReplayToTheSameDrawing) {
  Started started({kSamplecmds});
  Session& s = started.s;
  Page& page = *started.page;
  const TempDir& dir = started.dir;
  RunWith(s, page, "LINE", {"point 10,10", "point @20,0", "point @10<90", "default"});
  RunWith(s, page, "CIRCLE", {"point @0,-5", "double 3"});
  for (const char* history : {"UNDO", "REDO", "UNDO"}) RunWith(s, page, history, {});
  RunWith(s, page, "LINE", {"point 0,0", "point @5<0", "default"});
  RunWith(s, page, "ERASE", {"entity 1", "default"});
  const std::vector<json> undone = RunWith(s, page, "UNDO", {});
  std::vector<int> back;
  for (const json& e : OfKind(undone, "drawing"))
    for (const json& entity : e["changed"]) back.push_back(entity["id"]);
  EXPECT_EQ(back, std::vector<int>{1});

  const Outcome saved = s.Save("undo", false);
  ASSERT_EQ(saved.status, 200) << saved.message;
  const std::string answers = testutil::ReadFile(dir / "undo.answers");
  EXPECT_TRUE(Contains(answers,
                       "# LINE\npoint 10,10\npoint 30,10\npoint 30,20\ndefault\n# CIRCLE\npoint 30,15\ndouble 3\n"
                       "# UNDO\n# REDO\n# UNDO\n# LINE\npoint 0,0\npoint 5,0\ndefault\n# ERASE\nentity 1\ndefault\n"
                       "# UNDO\n"))
      << answers;
  const std::string replay = Extra(saved)["replay"];
  EXPECT_TRUE(Contains(replay, " LINE CIRCLE UNDO REDO UNDO LINE ERASE UNDO")) << replay;
  const testutil::RunResult run =
      dir.Run({"/bin/sh", "-c", "exec \"$0\" " + replay.substr(replay.find(' ') + 1), korvane_paths::kHostsim});
  ASSERT_TRUE(run.exited && run.exit_code == 0) << run.err;
  const std::string drawing = testutil::ReadFile(dir / "undo.json");
  EXPECT_EQ(testutil::ReadFile(dir / "undo.replayed.json"), drawing);
  // Two lines of the first LINE and the one of the second; the circle is undone.
  EXPECT_EQ(json::parse(drawing)["entities"].size(), 3u) << drawing;
  // A restart replays the history too.
  ASSERT_EQ(s.Restart(true).status, 200);
  page.UntilIdle();
  ASSERT_EQ(s.Save("again", false).status, 200);
  EXPECT_EQ(testutil::ReadFile(dir / "again.json"), drawing);
}
