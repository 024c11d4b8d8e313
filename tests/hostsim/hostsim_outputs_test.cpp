// The files hostsim writes, through the real program: the journal, the four drawing files and
// a tool menu that a plug-in saves. Each must be written whole or not at all, through a link to
// the link's target, straight into a FIFO or a device, to standard output for "-", never
// through a name an attacker could guess, and never leave a temporary file behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "korvane_paths.h"
#include "testutil.h"

using testutil::Contains;
using testutil::TempDir;

namespace {

const std::string kProbe = korvane_paths::kHostsimProbePlugin;

// One output of a run: the option that names it, or none for the tool menu that the probe's
// probe_save_tool writes as t.mnu in the working directory (after a first save that fails).
struct Output {
  const char* name;
  const char* option;
  const char* file;  // its name in the run's directory
};
const Output kOutputs[] = {
    {"journal", "--journal", "j.jsonl"}, {"drawing", "--drawing", "d.json"}, {"svg", "--svg", "d.svg"},
    {"dxf", "--dxf", "d.dxf"},           {"slide", "--sld", "d.sld"},        {"menu", nullptr, "t.mnu"},
};

// hostsim in dir with every output asked for; where names the path of an output (by its name)
// when it is not its file in dir. launcher comes before hostsim on the command line.
testutil::RunResult RunAll(const TempDir& dir, const std::map<std::string, std::string>& where = {},
                           const std::vector<std::string>& launcher = {},
                           const std::vector<std::string>& commands = {"probe_shapes", "probe_save_tool"},
                           const std::map<std::string, std::optional<std::string>>& env = {}) {
  std::vector<std::string> argv = launcher;
  argv.push_back(korvane_paths::kHostsim);
  for (const Output& o : kOutputs) {
    if (o.option == nullptr) continue;
    auto it = where.find(o.name);
    argv.insert(argv.end(), {o.option, it != where.end() ? it->second : dir / o.file});
  }
  argv.push_back(kProbe);
  argv.insert(argv.end(), commands.begin(), commands.end());
  testutil::RunOptions options = dir.options();
  for (const auto& [k, v] : env) options.env[k] = v;
  return testutil::Run(argv, options);
}

bool Succeeded(const testutil::RunResult& r) { return r.exited && r.exit_code == 0; }

// What each output holds after a plain run of the same commands, by the output's name.
std::map<std::string, std::string> Reference(const std::vector<std::string>& commands = {"probe_shapes",
                                                                                         "probe_save_tool"}) {
  TempDir dir;
  testutil::RunResult r = RunAll(dir, {}, {}, commands);
  EXPECT_TRUE(Succeeded(r)) << r.err;
  std::map<std::string, std::string> contents;
  for (const Output& o : kOutputs)
    if (testutil::Exists(dir / o.file)) contents[o.name] = testutil::ReadFile(dir / o.file);
  return contents;
}

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string LinkText(const std::string& path) {
  char buf[4096];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? "" : std::string(buf, (size_t)n);
}

mode_t FileType(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

TEST(HostsimOutputs, APlantedLinkIsFollowedItsTargetWrittenWholeAndTheLinkStays) {
  const auto ref = Reference();
  for (bool dangling : {false, true}) {
    TempDir dir;
    testutil::Run({"mkdir", dir / "targets"});
    for (const Output& o : kOutputs) {
      const std::string target = std::string("targets/") + o.name;
      if (!dangling) testutil::WriteFile(dir / target, "old contents, longer than some of the new ones\n");
      ASSERT_EQ(symlink(target.c_str(), (dir / o.file).c_str()), 0);
    }
    testutil::RunResult r = RunAll(dir);
    ASSERT_TRUE(Succeeded(r)) << r.err;
    for (const Output& o : kOutputs) {
      EXPECT_TRUE(IsLink(dir / o.file)) << o.name;
      EXPECT_EQ(LinkText(dir / o.file), std::string("targets/") + o.name);
      EXPECT_EQ(testutil::ReadFile(dir / ("targets/" + std::string(o.name))), ref.at(o.name)) << o.name << (dangling ? " (dangling)" : "");
    }
    // Nothing but the links and their targets.
    EXPECT_EQ(testutil::ListDir(dir / "targets").size(), std::size(kOutputs));
    EXPECT_EQ(testutil::ListDir(dir.path()).size(), std::size(kOutputs) + 1);
  }
}

TEST(HostsimOutputs, AFifoIsWrittenStraightAndStaysAFifo) {
  const auto ref = Reference();
  for (const Output& o : kOutputs) {
    TempDir dir;
    const std::string fifo = dir / o.file;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string taken;
    std::thread reader([&] {
      const int fd = open(fifo.c_str(), O_RDONLY);  // waits for hostsim to open it
      if (fd < 0) return;
      char buf[4096];
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) taken.append(buf, (size_t)n);
      close(fd);
    });
    testutil::RunResult r = RunAll(dir);
    // A reader still waiting (hostsim never opened the FIFO) is let go.
    const int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) close(release);
    reader.join();
    EXPECT_TRUE(Succeeded(r)) << o.name << ": " << r.err;
    EXPECT_EQ(FileType(fifo), (mode_t)S_IFIFO) << o.name;
    EXPECT_EQ(taken, ref.at(o.name)) << o.name;
  }
}

TEST(HostsimOutputs, DevNullTakesEveryOutputAndStaysADevice) {
  TempDir dir;
  std::map<std::string, std::string> where;
  for (const Output& o : kOutputs) where[o.name] = "/dev/null";
  ASSERT_EQ(symlink("/dev/null", (dir / "t.mnu").c_str()), 0);
  testutil::RunResult r = RunAll(dir, where);
  EXPECT_TRUE(Succeeded(r)) << r.err;
  EXPECT_EQ(FileType("/dev/null"), (mode_t)S_IFCHR);
  EXPECT_EQ(testutil::ListDir(dir.path()), std::vector<std::string>{"t.mnu"});
}

TEST(HostsimOutputs, ADashIsStandardOutput) {
  // probe_shapes prints nothing itself, so standard output is the output alone.
  const auto ref = Reference({"probe_shapes"});
  for (const Output& o : kOutputs) {
    if (o.option == nullptr) continue;
    TempDir dir;
    testutil::RunResult r = RunAll(dir, {{o.name, "-"}}, {}, {"probe_shapes"});
    ASSERT_TRUE(Succeeded(r)) << o.name << ": " << r.err;
    EXPECT_EQ(r.out, ref.at(o.name)) << o.name;
    EXPECT_FALSE(testutil::Exists(dir / "-"));
  }
}

TEST(HostsimOutputs, AFailedWriteIsStatusOneAndNamesTheOutput) {
  for (const Output& o : kOutputs) {
    TempDir dir;
    std::map<std::string, std::string> where;
    if (o.option) where[o.name] = "/dev/full";
    else ASSERT_EQ(symlink("/dev/full", (dir / o.file).c_str()), 0);
    testutil::RunResult r = RunAll(dir, where);
    if (o.option == nullptr) {
      // A menu the host cannot save is the plug-in's to handle: ads_save_tool says -1.
      EXPECT_TRUE(Succeeded(r)) << r.err;
      EXPECT_TRUE(Contains(r.out, "saved -1 -1")) << r.out;
      EXPECT_TRUE(Contains(r.err, "ads_save_tool: t.mnu cannot be written: No space left on device")) << r.err;
      continue;
    }
    EXPECT_TRUE(r.exited && r.exit_code == 1) << o.name << ": " << r.err;
    EXPECT_TRUE(Contains(r.err, "/dev/full cannot be written: No space left on device")) << o.name << ": " << r.err;
    // The other outputs are written all the same.
    for (const Output& other : kOutputs)
      if (other.option && other.name != o.name) {
        EXPECT_TRUE(testutil::Exists(dir / other.file)) << other.name;
      }
  }
}

TEST(HostsimOutputs, AFileSizeLimitLeavesNoOutputCutShortAndNoTemporaryFile) {
  // 200 bytes: the tool menu (33 bytes) fits; every other output is longer. With SIGXFSZ
  // ignored the writes fail (status 1); else the signal ends hostsim at the first one.
  for (bool ignored : {true, false}) {
    for (bool existing : {false, true}) {
      TempDir dir;
      if (existing)
        for (const Output& o : kOutputs) testutil::WriteFile(dir / o.file, std::string("old ") + o.name + "\n");
      std::vector<std::string> launcher{"prlimit", "--fsize=200"};
      if (ignored) launcher.insert(launcher.begin(), {"sh", "-c", "trap '' XFSZ; exec \"$@\"", "sh"});
      testutil::RunResult r = RunAll(dir, {}, launcher);
      const std::string what = std::string(ignored ? "ignored" : "not ignored") + (existing ? ", existing" : ", new");
      if (ignored) EXPECT_TRUE(r.exited && r.exit_code == 1) << what << ": " << r.err;
      else EXPECT_TRUE(!r.exited && r.signal == SIGXFSZ) << what << ": " << r.err;
      std::vector<std::string> left;
      for (const Output& o : kOutputs) {
        if (!testutil::Exists(dir / o.file)) continue;
        left.push_back(o.file);
        // An old file is as it was; the menu, which fits, may be new.
        if (std::string(o.name) != "menu") {
          EXPECT_EQ(testutil::ReadFile(dir / o.file), std::string("old ") + o.name + "\n");
        }
      }
      std::sort(left.begin(), left.end());
      EXPECT_EQ(testutil::ListDir(dir.path()), left) << what;  // no temporary file either
      if (!existing && ignored) {
        EXPECT_EQ(left, std::vector<std::string>{"t.mnu"});
      }
    }
  }
}

TEST(HostsimOutputs, NoFileIsCreatedUnderAGuessableNameOrThroughALinkThere) {
  TempDir dir;
  testutil::WriteFile(dir / "victim", "the victim's file\n");
  // Links at the names a careless writer might use beside each output.
  std::vector<std::string> planted;
  for (const Output& o : kOutputs)
    for (const char* pattern : {"%.tmp", ".%.tmp", "%~", "%.new", ".%.swp", ".%.tmp-000000", "%.tmp.0"}) {
      std::string name(pattern);
      name.replace(name.find('%'), 1, o.file);
      ASSERT_EQ(symlink("victim", (dir / name).c_str()), 0);
      planted.push_back(name);
    }
  // Every file hostsim opens with O_CREAT, it creates exclusively (O_EXCL, which never follows
  // a link), and nothing is truncated.
  testutil::RunResult r = RunAll(dir, {},
                                 {"strace", "-f", "-qq", "-e", "trace=open,openat,creat", "-o", dir / "trace"},
                                 {"probe_shapes", "probe_save_tool"},
                                 {{"ASAN_OPTIONS", std::string("detect_leaks=0")}});  // no leak check under ptrace
  ASSERT_TRUE(Succeeded(r)) << r.err;
  int created = 0;
  std::istringstream trace(testutil::ReadFile(dir / "trace"));
  for (std::string line; std::getline(trace, line);) {
    EXPECT_FALSE(Contains(line, "O_TRUNC")) << line;
    if (!Contains(line, "O_CREAT")) continue;
    EXPECT_TRUE(Contains(line, "O_EXCL")) << line;
    created += !Contains(line, "= -1 ");
  }
  EXPECT_EQ(created, 6);  // a temporary file for each output (the save into missing/ fails)
  EXPECT_EQ(testutil::ReadFile(dir / "victim"), "the victim's file\n");
  for (const std::string& name : planted) EXPECT_EQ(LinkText(dir / name), "victim") << name;
  testutil::Run({"rm", dir / "trace"});
  EXPECT_EQ(testutil::ListDir(dir.path()).size(), 1 + planted.size() + std::size(kOutputs));
}

TEST(HostsimOutputs, LostStandardOutputIsStatusOneWithAMessage) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--answers", dir / "a", kProbe, "probe_inputs"}, std::vector<std::string>{"--help"}}) {
    testutil::WriteFile(dir / "a", "int 1\ndouble 2\nstring x\nkword vertical\npoint 0,0\n");
    std::vector<std::string> argv{"sh", "-c", "exec \"$@\" > /dev/full", "sh", korvane_paths::kHostsim};
    argv.insert(argv.end(), args.begin(), args.end());
    testutil::RunResult r = testutil::Run(argv, dir.options());
    EXPECT_TRUE(r.exited && r.exit_code == 1) << args[0] << ": " << r.err;
    EXPECT_TRUE(Contains(r.err, "hostsim: standard output cannot be written")) << r.err;
  }
  // An answers error keeps its own status when standard output is lost as well.
  testutil::WriteFile(dir / "a", "point 1,1\n");
  testutil::RunResult r = testutil::Run(
      {"sh", "-c", "exec \"$@\" > /dev/full", "sh", korvane_paths::kHostsim, "--answers", dir / "a", kProbe, "probe_inputs"},
      dir.options());
  EXPECT_TRUE(r.exited && r.exit_code == 3) << r.err;
}

}  // namespace

TEST(HostsimOutputs, APluginThatCrashesOrExitsLeavesEveryJournalLineBeforeItInTheHiddenFile) {
  // The journal is written in large blocks; 3,000 lines (about 600 KiB) pass several of them,
  // and the lines since the last one must still reach the file.
  const std::string probe = kProbe;
  const std::string crash = probe.substr(0, probe.rfind('/') + 1) + "serve_crash_plugin.so";
  struct Case {
    const char* command;
    bool exits;  // with status 7; else killed by the signal
    int signal;
    const char* last;  // the last line the journal must hold
  };
  const Case kCases[] = {
      {"CRASH_SEGV", false, SIGSEGV, R"({"host":"command","name":"CRASH_SEGV"})"},
      {"CRASH_ABORT", false, SIGABRT, R"({"host":"command","name":"CRASH_ABORT"})"},
      {"CRASH_EXIT", true, 0, R"({"fn":"ads_prompt","args":["Leaving with status 7."]})"},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    testutil::WriteFile(dir / "j.jsonl", "old journal\n");
    std::vector<std::string> argv{korvane_paths::kHostsim, "--journal", dir / "j.jsonl", crash};
    for (int i = 0; i < 1500; ++i) argv.push_back("DRAW_LINE");
    argv.push_back(c.command);
    const testutil::RunResult r = testutil::Run(argv, dir.options());
    if (c.exits) EXPECT_TRUE(r.exited && r.exit_code == 7) << c.command << ": " << r.err;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer takes the fault itself, reports it and exits.
    else EXPECT_TRUE(!r.exited || r.exit_code != 0) << c.command << ": " << r.err;
#else
    else EXPECT_TRUE(!r.exited && r.signal == c.signal) << c.command << ": " << r.err;
#endif
    EXPECT_EQ(testutil::ReadFile(dir / "j.jsonl"), "old journal\n") << c.command;
    const std::vector<std::string> files = testutil::ListDir(dir.path());
    ASSERT_EQ(files.size(), 2u) << c.command;
    ASSERT_EQ(files[0].rfind(".j.jsonl.tmp-", 0), 0u) << files[0];
    const std::string text = testutil::ReadFile(dir / files[0]);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << c.command << ": the last line is cut short";
    std::istringstream lines(text);
    std::string line, last;
    int drawn = 0;
    while (std::getline(lines, line)) {
      if (Contains(line, "\"fn\":\"ads_mkeLine\"")) ++drawn;
      last = line;
    }
    EXPECT_EQ(drawn, 1500) << c.command;
    EXPECT_EQ(last, c.last) << c.command;
  }
}
