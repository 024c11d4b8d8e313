// Injected system-call faults. Each program runs under strace -f, which makes the N-th call of
// one system call fail (ENOSPC, EIO, EXDEV where it applies) or kills the process there
// (SIGKILL), in the tool and in each of its cp, mv and gzip children; N sweeps every call that a
// clean run makes. After every run the library is the old or the new one byte for byte, and a
// run that ended by itself and reported failure left the old one and no temporary file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "safety_util.h"
#include "testutil.h"

namespace {

using safety::Scene;

std::string StracePath() {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    std::string p = std::string(dir) + "/strace";
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

// What one strace log says: per process (named by the program it runs), how many calls of the
// swept system call it made, and how many faults were injected into it.
struct Trace {
  std::map<int, std::string> program;  // pid -> program
  std::map<int, int> calls;            // pid -> calls of the swept system call
  std::map<std::string, int> injected; // program -> faults injected
  int MaxCalls() const {
    int m = 0;
    for (const auto& [pid, n] : calls) m = std::max(m, n);
    return m;
  }
};

Trace ParseTrace(const std::string& log, const std::string& syscall) {
  Trace t;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    // With -f each line starts with the pid; a log of one process has none.
    int pid = 0;
    std::string rest = line;
    if (!line.empty() && isdigit((unsigned char)line[0])) {
      size_t sp = line.find(' ');
      if (sp == std::string::npos) continue;
      pid = atoi(line.c_str());
      rest = line.substr(line.find_first_not_of(' ', sp));
    }
    if (rest.rfind("execve(\"", 0) == 0 && line.find(") = 0") != std::string::npos) {
      std::string path = rest.substr(8, rest.find('"', 8) - 8);
      std::string name = path.substr(path.rfind('/') + 1);
      t.program[pid] = (name == "sldlibadd" || name == "blklibadd") ? "tool" : name;
      continue;
    }
    const std::string who = t.program.count(pid) ? t.program[pid] : "tool";
    if (rest.rfind(syscall + "(", 0) == 0) {
      ++t.calls[pid];
      if (line.find("(INJECTED)") != std::string::npos) ++t.injected[who];
    }
    if (rest.find("+++ killed by SIGKILL") != std::string::npos) ++t.injected[who];
  }
  return t;
}

struct Fault {
  const char* inject;  // the tampering after the system call's name
  const char* label;
};

std::vector<Fault> FaultsFor(const std::string& syscall) {
  std::vector<Fault> faults = {{"error=EIO", "EIO"}, {"error=ENOSPC", "ENOSPC"},
                               {"signal=KILL", "KILL"}};
  if (syscall.rfind("rename", 0) == 0 || syscall == "copy_file_range")
    faults.push_back({"error=EXDEV", "EXDEV"});
  return faults;
}

const char* const kSyscalls[] = {"write", "fsync", "close", "renameat2", "renameat", "rename",
                                 "copy_file_range"};

std::string Which(const std::string& program) {
  for (const char* dir : {"/usr/bin", "/bin"}) {
    std::string p = std::string(dir) + "/" + program;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

// (program, process that receives the faults: the tool itself or one of its children)
class SafetyInjectedFault
    : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

std::string MemberBytes() { return testutil::ReadExample("velisp-slide_kz.sld"); }

TEST_P(SafetyInjectedFault, LibraryIsOldOrNew) {
  const std::string program = std::get<0>(GetParam());
  const std::string target = std::get<1>(GetParam());
  const bool block = program == "blklibadd";
#if defined(__SANITIZE_ADDRESS__)
  // Faults injected into the tool would land in the sanitizer runtime's own calls (it probes
  // memory with write), which then gives up. Its children are system programs and are swept.
  if (target == "tool") GTEST_SKIP() << "the tool's own calls are swept in the plain build";
#endif
  const std::string strace = StracePath();
  ASSERT_FALSE(strace.empty()) << "strace is needed: scripts/install-deps.sh installs it";
  const std::string old_library = testutil::ReadExample("velisp-mylib.slb");

  testutil::RunOptions options;
  // LeakSanitizer cannot work under ptrace; the sanitizer build checks leaks in other tests.
  options.env["ASAN_OPTIONS"] = std::string("detect_leaks=0");
  options.timeout_seconds = 60;

  // A clean run gives the new library.
  std::string new_library;
  {
    Scene scene(block, old_library, MemberBytes());
    testutil::RunResult run = scene.Run(options);
    ASSERT_TRUE(run.exited && run.exit_code == 0) << run.out;
    new_library = testutil::ReadFile(scene.library);
    std::vector<safety::Member> members;
    ASSERT_TRUE(libbuilder::Parse(new_library, &members));
    ASSERT_EQ(members.size(), 3u);
  }

  // Faults reach one process only: the tool is traced without its children, and a child is
  // traced by a stand-in of the same name, first on PATH, that runs the real program under
  // strace. So the N-th call of each process is reached whatever the others do.
  testutil::TempDir wrappers;
  if (target != "tool") {
    const std::string real = Which(target);
    ASSERT_FALSE(real.empty()) << target;
    testutil::WriteScript(wrappers / target,
                          "exec " + strace + " -qq -o \"$FAULT_LOG\" -e trace=\"$FAULT_SYSCALL\" "
                          "-e inject=\"$FAULT_SYSCALL:$FAULT_INJECTION\" " + real + " \"$@\"\n");
    const char* path = getenv("PATH");
    options.env["PATH"] = wrappers.path() + ":" + (path ? path : "/usr/bin:/bin");
  }

  int runs = 0, total = 0, failed = 0, killed = 0, succeeded = 0, unreported = 0;
  std::ostringstream counted;
  for (const std::string syscall : kSyscalls) {
    // Count the calls of a clean run with strace -f, per process.
    int max_calls = 0;
    {
      Scene scene(block, old_library, MemberBytes());
      std::vector<std::string> argv = {strace, "-f", "-qq", "-o", scene.dir / "count.log",
                                       "-e", "trace=execve," + syscall};
      for (const std::string& a : scene.Argv()) argv.push_back(a);
      testutil::RunOptions plain = options;
      plain.env.erase("PATH");
      testutil::RunResult run = testutil::Run(argv, plain);
      ASSERT_TRUE(run.exited && run.exit_code == 0) << run.out << run.err;
      ASSERT_EQ(testutil::ReadFile(scene.library), new_library);
      Trace t = ParseTrace(testutil::ReadFile(scene.dir / "count.log"), syscall);
      for (const auto& [pid, n] : t.calls)
        if (t.program[pid] == target) max_calls = std::max(max_calls, n);
      counted << " " << syscall << "=" << max_calls;
    }
    for (int n = 1; n <= max_calls; ++n) {
      for (const Fault& fault : FaultsFor(syscall)) {
        SCOPED_TRACE(target + ": " + syscall + " call " + std::to_string(n) + ": " + fault.label);
        Scene scene(block, old_library, MemberBytes());
        const std::string log = scene.dir / "fault.log";
        const std::string injection = std::string(fault.inject) + ":when=" + std::to_string(n);
        std::vector<std::string> argv;
        testutil::RunOptions here_options = options;
        if (target == "tool") {
          argv = {strace, "-qq", "-o", log, "-e", "trace=" + syscall,
                  "-e", "inject=" + syscall + ":" + injection};
        } else {
          here_options.env["FAULT_LOG"] = log;
          here_options.env["FAULT_SYSCALL"] = syscall;
          here_options.env["FAULT_INJECTION"] = injection;
        }
        for (const std::string& a : scene.Argv()) argv.push_back(a);
        testutil::RunResult run = testutil::Run(argv, here_options);
        int here = 0;
        if (testutil::Exists(log)) {
          Trace t = ParseTrace(testutil::ReadFile(log), syscall);
          for (const auto& [who, k] : t.injected) here += k;
          unlink(log.c_str());
        }
        // The sweep counted this call in a clean run, so the fault must land on it.
        EXPECT_EQ(here, 1) << "faults injected";
        total += here;
        ++runs;
        if (!run.exited) {
          ++killed;
        } else if (run.exit_code == 0) {
          ++succeeded;
        } else if (run.exit_code == 3) {
          ++unreported;  // the library was updated, a message was lost
        } else {
          ++failed;
        }
        // A run that stopped on a fault must not claim success.
        if (run.exited && run.exit_code == 2) {
          EXPECT_EQ(run.out.find("processed. Ok."), std::string::npos) << run.out;
        }
        const std::string broken = safety::CheckOutcome(scene, run, new_library);
        EXPECT_EQ(broken, "") << "faults injected: " << here << "\n" << run.out << run.err;
        if (HasFailure()) return;
      }
    }
  }
  printf("[ figures ] %s, faults in %s: calls%s; %d runs, %d faults injected, %d reported "
         "failure, %d killed, %d completed, %d completed with messages lost (status 3); all "
         "held\n",
         program.c_str(), target.c_str(), counted.str().c_str(), runs, total, failed, killed,
         succeeded, unreported);
}

INSTANTIATE_TEST_SUITE_P(
    Sweep, SafetyInjectedFault,
    ::testing::Values(std::make_tuple(std::string("sldlibadd"), std::string("tool")),
                      std::make_tuple(std::string("sldlibadd"), std::string("cp")),
                      std::make_tuple(std::string("sldlibadd"), std::string("mv")),
                      std::make_tuple(std::string("blklibadd"), std::string("tool")),
                      std::make_tuple(std::string("blklibadd"), std::string("gzip")),
                      std::make_tuple(std::string("blklibadd"), std::string("cp")),
                      std::make_tuple(std::string("blklibadd"), std::string("mv"))),
    [](const ::testing::TestParamInfo<std::tuple<std::string, std::string>>& info) {
      return std::get<0>(info.param) + "_" + std::get<1>(info.param);
    });

}  // namespace
