// The record of a browser session: what its saved answers file says, the replay line it gives,
// and what a replay leaves out, built as the session builds it.
#include <cstdlib>
#include <ctime>
#include <sstream>

#include <gtest/gtest.h>

#include "answers.h"
#include "record.h"
#include "testutil.h"

using hostsim::Record;
using hostsim::ReplaySetup;
using hostsim::SessionRecord;

namespace {

// The plug-ins, host directory and scale that the expected replay lines below are spelled from; a
// change here changes those strings.
ReplaySetup Loaded() {
  ReplaySetup s;
  // Order matters: the last plug-in stands bare before the commands in the replay line, and those
  // before it go in as --plugin. The space and the apostrophe in the second path make the shell
  // quoting show.
  s.plugins = {"/p/umlkit.so", "/p/my plugins/it's.so", "/p/samplecmds.so"};
  s.host_dir = "/h";
  s.units_per_mm = 2.5;
  s.mm_given = true;
  return s;
}

Record Command(const std::string& name) {
  Record r;
  r.command = name;
  return r;
}

// For a script the command field holds the menu item's label, and the script's text travels beside
// it.
Record Script(const std::string& label, const std::string& text) {
  Record r;
  r.command = label;
  r.script = true;
  r.script_text = text;
  return r;
}

// A record of two commands and two menu items, with a rejected answer, a command that ended
// with the child and one that never began.
void Fill(SessionRecord& r) {
  r.Begin(Command("UML_INCHERITANCE"));
  r.Answered("point 10,10");
  r.Answered("point 1e999,0");
  // Takes back only the latest answer, so of the three points the saved text keeps 10,10 and
  // 60,40.
  r.Rejected();
  r.Answered("point 60,40");
  r.Done(false);
  r.Begin(Script("Trace", "TRACE\n0.5\n1,1\n20,1\nNil\n"));
  // The flag says whether the script changed the drawing. Here it is true, so Unreplayed() names
  // Trace; Listed, ended with false, appears only as a comment in the answers.
  r.Done(true);
  r.Begin(Script("Listed", "BLOCKLIB\nBROWSE\nlibs/x\n"));
  r.Done(false);
  r.Begin(Command("PIECHART"));
  r.Answered("double 12");
  r.Abandon();  // the child ended while it ran
  r.Begin(Command("NOPE"));
  r.AbandonUnanswered();  // it could not begin
  r.Begin(Command("odd name"));
  // The two trailing blanks belong to the answer and must survive both saving and reading back.
  r.Answered("string a b  ");
  r.AbandonUnanswered();  // kept: it took an answer
  // AbandonUnanswered() left this command running because it had an answer, so it still has to be
  // ended.
  r.Done(false);
}

TEST(ServeRecord, TheSavedAnswersSayHowToReplayThemAndWhatIsLeftOut) {
  // The heading prints the time of saving, so the zone is pinned; elsewhere the same second would
  // print as another hour.
  setenv("TZ", "UTC", 1);
  tzset();
  const ReplaySetup setup = Loaded();
  SessionRecord r(setup);
  Fill(r);
  EXPECT_FALSE(r.Running());
  // A single quote cannot stand inside single quotes, so it's becomes it'\''s: close, an escaped
  // quote, open again. Words without special characters stay bare.
  const std::string replay =
      "hostsim --plugin /p/umlkit.so --plugin '/p/my plugins/it'\\''s.so' --host-dir /h --mm 2.5"
      " --answers s.answers --drawing s.replayed.json /p/samplecmds.so UML_INCHERITANCE 'odd name'";
  EXPECT_EQ(r.ReplayCommand("s.answers", "s.replayed.json"), replay);
  // 86400 * 365 seconds is the whole of 1970, which had 365 days, hence 1971-01-01 00:00:00.
  EXPECT_EQ(r.AnswersText("s", 86400 * 365),
            "# A session of hostsim serve, saved 1971-01-01 00:00:00. It replays with\n"
            "# replay: " + replay + "\n"
            "# to the drawing of s.json.\n"
            "# UML_INCHERITANCE\n"
            "point 10,10\n"
            "point 60,40\n"
            "# menu item Trace: the host command script \"TRACE 0.5 1,1 20,1 Nil \" (journaled; a menu loaded "
            "later has another item of that label, so it changed the drawing, and the replay leaves that out)\n"
            "# menu item Listed: the host command script \"BLOCKLIB BROWSE libs/x \" (journaled; a menu loaded "
            "later has another item of that label, so it is not part of the replay)\n"
            "# odd name\n"
            "string a b  \n");
  // Missing are the two menu items, PIECHART, which was abandoned in spite of its answer, and
  // NOPE, which never took one.
  EXPECT_EQ(r.ReplayedCommands(), (std::vector<std::string>{"UML_INCHERITANCE", "odd name"}));
  EXPECT_EQ(r.Unreplayed(), "menu item Trace changed the drawing by a host command script, which the replay leaves out"
                            " (a menu loaded later has another item of that label)");
}

// The replay line runs the hostsim of the session, by its path, as one word for the shell.
TEST(ServeRecord, TheReplayLineNamesTheProgramOfTheSession) {
  ReplaySetup setup = Loaded();
  setup.exe = "/opt/k tools/bin/hostsim";
  SessionRecord r(setup);
  r.Begin(Command("PIECHART"));
  r.Done(false);
  const std::string line = r.ReplayCommand("s.answers", "s.json");
  EXPECT_EQ(line.substr(0, line.find(" --plugin")), "'/opt/k tools/bin/hostsim'");
  // The shell itself splits the line: set -- turns its words into positional parameters, so $1 is
  // the program's path only if the quoting held it together.
  const testutil::RunResult shell = testutil::Run({"/bin/sh", "-c", "set -- " + line + "; printf '[%s]' \"$1\""});
  ASSERT_TRUE(shell.exited && shell.exit_code == 0) << shell.err;
  EXPECT_EQ(shell.out, "[/opt/k tools/bin/hostsim]");
}

TEST(ServeRecord, TheReplayLineGivesTheShellTheWordsItWasMadeOf) {
  ReplaySetup setup = Loaded();
  // Pushed last, this path becomes the bare plug-in of the line. Unquoted, the shell would run its
  // substitutions and drop its double quotes.
  setup.plugins.push_back("/p/$(touch x) `y` \"z\".so");
  SessionRecord r(setup);
  // A command separator, a quote, a glob and an empty name: each must come through as exactly one
  // word.
  for (const char* name : {"UML_INCHERITANCE", "a;b", "it's", "*", ""}) {
    r.Begin(Command(name));
    r.Done(false);
  }
  const std::string line = r.ReplayCommand("my answers", "out.json");
  // A shell function named hostsim stands in for the program and prints each argument in brackets.
  // It is found because this setup names no exe, so the line begins with plain hostsim.
  const testutil::RunResult shell =
      testutil::Run({"/bin/sh", "-c", "hostsim() { printf '[%s]\\n' \"$@\"; }; " + line});
  ASSERT_TRUE(shell.exited && shell.exit_code == 0) << shell.err;
  EXPECT_EQ(shell.out,
            "[--plugin]\n[/p/umlkit.so]\n[--plugin]\n[/p/my plugins/it's.so]\n[--plugin]\n[/p/samplecmds.so]\n"
            "[--host-dir]\n[/h]\n[--mm]\n[2.5]\n[--answers]\n[my answers]\n[--drawing]\n[out.json]\n"
            "[/p/$(touch x) `y` \"z\".so]\n[UML_INCHERITANCE]\n[a;b]\n[it's]\n[*]\n[]\n");
}

TEST(ServeRecord, TheAnswersOfARestoreReadBackInOrder) {
  const ReplaySetup setup = Loaded();
  SessionRecord r(setup);
  Fill(r);
  // Without a name there is no heading: only what a restore replays.
  const std::string text = r.AnswersText();
  // The text begins right at the first command, without the heading that a name brings.
  EXPECT_EQ(text.rfind("# UML_INCHERITANCE\n", 0), 0u) << text;
  std::istringstream in(text);
  std::vector<hostsim::Answer> answers;
  std::string error;
  ASSERT_TRUE(hostsim::ParseAnswers(in, &answers, &error)) << error;
  // Two points from UML_INCHERITANCE and one string from the oddly named command; the rejected
  // point and the abandoned PIECHART's double are gone.
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].kind, hostsim::Answer::kPoint);
  EXPECT_EQ(answers[1].kind, hostsim::Answer::kPoint);
  EXPECT_EQ(answers[1].point[0], 60);
  EXPECT_EQ(answers[2].kind, hostsim::Answer::kString);
  EXPECT_EQ(answers[2].text, "a b  ");
}

TEST(ServeRecord, WhatAReplayLeavesOutNamesEveryMenuItemThatChangedTheDrawing) {
  struct Case {
    std::vector<std::pair<std::string, bool>> scripts;  // label, changed
    std::string unreplayed;
  } cases[] = {
      {{}, ""},
      {{{"Listed", false}}, ""},
      {{{"Trace", true}, {"Listed", false}},
       "menu item Trace changed the drawing by a host command script, which the replay leaves out (a menu "
       "loaded later has another item of that label)"},
      {{{"Trace", true}, {"Red", true}, {"Trace", true}},
       "menu items Trace, Red, Trace changed the drawing by a host command script, which the replay leaves out (a "
       "menu loaded later has another item of that label)"},
  };
  const ReplaySetup setup = Loaded();
  for (const Case& c : cases) {
    SessionRecord r(setup);
    for (const auto& [label, changed] : c.scripts) {
      r.Begin(Script(label, "X\n"));
      r.Done(changed);
    }
    // Names come in the order they ran and repeats are kept, as in Trace, Red, Trace; two or more
    // turn "menu item" into "menu items".
    EXPECT_EQ(r.Unreplayed(), c.unreplayed);
    // Only scripts ran, and a script is never among the replayed commands, whether it changed the
    // drawing or not.
    EXPECT_TRUE(r.ReplayedCommands().empty());
    r.Clear();
    EXPECT_EQ(r.Unreplayed(), "");
  }
}

}  // namespace
