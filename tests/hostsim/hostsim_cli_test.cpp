// hostsim's command line: both forms of option values, --version and --help, --list, more
// plug-ins with --plugin, - for standard output, and progress that reaches a pipe as it happens.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <gtest/gtest.h>

#include "hostsim_driver.h"
#include "korvane_paths.h"
#include "testutil.h"

using testutil::Contains;
using testutil::TempDir;

// Starts the simulator as a child process with various argument lists and checks its exit status,
// its two output streams and the files it writes. Most tests go through one helper that returns
// when the child has ended; the last one spawns the child itself, because it has to read the
// output while the child still runs, and passes this environment on. The statuses expected here
// are 0 for success, 2 for a wrong command line and 4 for a plug-in file that is missing.
extern char** environ;

namespace {

const std::string kHostsim = korvane_paths::kHostsim;
const std::string kProbe = korvane_paths::kHostsimProbePlugin;
const std::string kSamples = korvane_paths::kSamplecmdsPlugin;

// Takes args by value because it puts the program's path in front. Relative names among them, such
// as a.ans, are resolved in dir.
testutil::RunResult Hostsim(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), kHostsim);
  return dir.Run(args);
}

TEST(HostsimCli, OptionValuesAfterAnEqualsSignOrAsTheNextWord) {
  TempDir dir;
  testutil::WriteFile(dir / "a.ans", "point 0,0\ndrag 5,5\npoint 10,5\n");
  const auto apart = Hostsim(dir, {"--answers", "a.ans", "--drawing", "apart.json", kProbe, "probe_rubber"});
  const auto joined = Hostsim(dir, {"--answers=a.ans", "--drawing=joined.json", kProbe, "probe_rubber"});
  // Both runs have to succeed before their files are compared.
  ASSERT_TRUE(apart.exited && apart.exit_code == 0) << apart.err;
  ASSERT_TRUE(joined.exited && joined.exit_code == 0) << joined.err;
  EXPECT_EQ(testutil::ReadFile(dir / "apart.json"), testutil::ReadFile(dir / "joined.json"));
  // Equal files alone could both be empty drawings, so one of them is checked for the line.
  EXPECT_TRUE(Contains(testutil::ReadFile(dir / "joined.json"), "\"type\":\"line\""));
  // An empty value is no value, in either form.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--journal=", kProbe}, {"--journal", "", kProbe}}) {
    // In the first form the plug-in's path follows "--journal=" and must not be taken as the
    // missing value.
    const auto r = Hostsim(dir, args);
    EXPECT_TRUE(r.exited && r.exit_code == 2) << r.err;
    EXPECT_TRUE(Contains(r.err, "hostsim: option --journal")) << r.err;
  }
}

TEST(HostsimCli, VersionAndHelpExplainEveryOption) {
  TempDir dir;
  for (const char* flag : {"--version", "-V"}) {
    const auto r = Hostsim(dir, {flag});
    EXPECT_TRUE(r.exited && r.exit_code == 0);
    // Compares the whole output, so an extra line or a missing line break fails too.
    EXPECT_EQ(r.out, std::string("hostsim (Korvane add-on tools) ") + korvane_paths::kProjectVersion + "\n");
  }
  const auto help = Hostsim(dir, {"--help"});
  EXPECT_TRUE(help.exited && help.exit_code == 0);
  for (const char* option : {"--answers FILE", "--journal FILE", "--drawing FILE", "--svg FILE", "--dxf FILE",
                             "--sld FILE", "--host-dir DIR", "--mm UNITS", "--no-sleep", "--plugin FILE", "--list",
                             "--help", "--version", "hostsim serve", "Exit status"})
    EXPECT_TRUE(Contains(help.out, option)) << option;
  // The serve mode has a help text of its own, with options such as --port that the first list
  // does not look for.
  const auto serve = Hostsim(dir, {"serve", "--help"});
  EXPECT_TRUE(serve.exited && serve.exit_code == 0) << serve.err;
  for (const char* option : {"--port N", "--listen ADDR", "--host-dir DIR", "--mm UNITS", "token"})
    EXPECT_TRUE(Contains(serve.out, option)) << option;
}

TEST(HostsimCli, ListShowsRegisteredCommandsAndExportedFunctions) {
  TempDir dir;
  const auto samples = Hostsim(dir, {"--list", kSamples});
  ASSERT_TRUE(samples.exited && samples.exit_code == 0) << samples.err;
  // What the plug-in shows while it registers is not part of the list.
  EXPECT_FALSE(Contains(samples.out, "registered.")) << samples.out;
  // A registered command is listed with the function behind it, and the spaces are part of the
  // check.
  EXPECT_TRUE(Contains(samples.out, "    PIECHART                 pie_chart_command\n")) << samples.out;
  EXPECT_TRUE(Contains(samples.out, "    HVLOGO                   hvlogo_command\n"));
  EXPECT_FALSE(Contains(samples.out, "ads_init_callback")) << "the host's callbacks are no commands";

  // This plug-in registers nothing, yet its exported functions are listed, since they can be run
  // by name as probe_rubber is above.
  const auto probe = Hostsim(dir, {"--list", kProbe});
  ASSERT_TRUE(probe.exited && probe.exit_code == 0) << probe.err;
  EXPECT_TRUE(Contains(probe.out, "  commands it registers: none\n")) << probe.out;
  EXPECT_TRUE(Contains(probe.out, "    probe_rubber\n")) << probe.out;
  EXPECT_TRUE(Contains(probe.out, "    probe_inputs\n"));

  const auto missing = Hostsim(dir, {"--list", dir / "none.so"});
  EXPECT_TRUE(missing.exited && missing.exit_code == 4) << missing.err;
}

TEST(HostsimCli, FunctionsOfThePluginsLibrariesAreNoCommands) {
  TempDir dir;
  // dlsym finds abort and exit through the plug-in's own dependencies; they are not its commands.
  for (const char* name : {"abort", "exit", "printf"}) {
    // If abort did run, a signal would end the process and exited would be false.
    const auto r = Hostsim(dir, {kProbe, name});
    EXPECT_TRUE(r.exited && r.exit_code == 2) << name << ": " << r.err;
    EXPECT_TRUE(Contains(r.err, "unknown command")) << r.err;
  }
}

TEST(HostsimCli, MorePluginsWithPluginAndADashForStandardOutput) {
  TempDir dir;
  // One answers file serves both commands in turn: the two points go to probe_rubber and the rest,
  // from "double 2" on, to PIECHART.
  testutil::WriteFile(dir / "a.ans", "point 0,0\npoint 10,5\ndouble 2\nint 1\npoint 0,0\ndouble 100\n");
  const auto r = Hostsim(dir, {"--answers", "a.ans", "--drawing", "-", "--plugin", kProbe, kSamples, "probe_rubber",
                               "PIECHART"});
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.err;
  // The drawing shares standard output with what the commands print, so the test looks for pieces
  // instead of comparing the whole.
  EXPECT_TRUE(Contains(r.out, "{\"entities\":[\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "\"type\":\"line\"")) << r.out;
  EXPECT_TRUE(Contains(r.out, "\"type\":\"pie\"")) << r.out;
  const auto unknown = Hostsim(dir, {"--plugin", kProbe, kSamples, "NOPE"});
  EXPECT_TRUE(unknown.exited && unknown.exit_code == 2);
  EXPECT_TRUE(Contains(unknown.err, "no plug-in registered such a command")) << unknown.err;
}

// PULSEZOOM sleeps a second after each zoom step: each step's line must come through the pipe
// while the run goes on, not all of them at its end.
TEST(HostsimCli, ZoomStepsReachAPipeWhileTheCommandRuns) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order added: the pipe's write end becomes its standard
  // output, then the read end is closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // With an empty standard input the child cannot wait for the terminal of the test run.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> args{kHostsim, kSamples, "PULSEZOOM"};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change or go away before the
  // spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, kHostsim.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its own write end, or fgets would never see the end of the pipe after
  // the child has ended.
  close(out[1]);
  // The stream takes over the descriptor, so fclose below closes the read end as well.
  FILE* in = fdopen(out[0], "r");
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::pair<double, std::string>> lines;
  char line[256];
  bool running_at_third_step = false;
  while (fgets(line, sizeof line, in) != nullptr) {
    const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lines.emplace_back(at, line);
    // The current line is already in the list, so the count reaches 3 at the third zoom step
    // itself.
    if (std::string(line).rfind("View zoomed by", 0) == 0 &&
        std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.second.rfind("View", 0) == 0; }) == 3) {
      // With WNOHANG waitpid returns 0 while the child is still running. Had the output been held
      // back until the end, the child could be gone by now.
      running_at_third_step = waitpid(pid, nullptr, WNOHANG) == 0;
      break;
    }
  }
  // Ends the child instead of sitting through its remaining sleeps.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  fclose(in);
  // Arrival times go into the failure message, where lines that came all at once show up as nearly
  // equal times.
  std::string seen;
  for (const auto& [at, text] : lines) seen += std::to_string(at) + " s: " + text;
  EXPECT_TRUE(running_at_third_step) << "the zoom steps came only at the end:\n" << seen;
  ASSERT_GE(lines.size(), 3u) << seen;
  EXPECT_EQ(lines.back().second, "View zoomed by 0.8\n") << seen;
}

}  // namespace
