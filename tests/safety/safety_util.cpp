/*
 * Sets up a library and a member on disk, runs one of the two library programs on them and judges
 * what is left. Scene's constructor writes the files and keeps their original bytes in memory.
 * CheckOutcome reads the files again after Run and compares them with those bytes and with the new
 * library the caller expects, so nothing else may change the scene in between. It returns the
 * first broken rule as text.
 */
#include "safety_util.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstring>

#include <gtest/gtest.h>

#include "korvane_paths.h"

namespace safety {

const char kBackupSentinel[] = "the backup of an earlier run\n";

std::string Sldlibadd() { return korvane_paths::kSldlibadd; }
std::string Blklibadd() { return korvane_paths::kBlklibadd; }

std::vector<std::string> TempFilesIn(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : testutil::ListDir(dir))
    if (name.rfind("tl2mp~f", 0) == 0) found.push_back(name);
  return found;
}

Scene::Scene(bool block_, const std::string& library_bytes, const std::string& member_bytes_,
             const std::string& member_base)
    : block(block_),
      library(dir / (block_ ? "lib.dxl" : "lib.slb")),
      member(dir / (member_base + (block_ ? ".dxs" : ".sld"))),
      old_bytes(library_bytes),
      member_bytes(member_bytes_),
      backup(dir / "lib.bak") {
  testutil::WriteFile(library, library_bytes);
  testutil::WriteFile(member, member_bytes);
  testutil::WriteFile(backup, kBackupSentinel);
  if (block) {
    // gzip records the drawing's modification time in its output.
    struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
    // This must follow WriteFile, since writing the file sets its modification time to the
    // present.
    utimes(member.c_str(), times);
  }
}

std::vector<std::string> Scene::Argv() const {
  return {block ? Blklibadd() : Sldlibadd(), library, member};
}

testutil::RunResult Scene::Run(const testutil::RunOptions& options) const {
  return testutil::Run(Argv(), options);
}

std::string CheckOutcome(const Scene& scene, const testutil::RunResult& run,
                         const std::string& new_bytes) {
  if (!testutil::Exists(scene.library)) return "the library is missing";
  const std::string now = testutil::ReadFile(scene.library);
  // Both are true when new_bytes equals the old library; the status checks below then accept
  // either reading.
  const bool is_old = now == scene.old_bytes, is_new = now == new_bytes;
  if (!is_old && !is_new)
    return "the library is torn: " + std::to_string(now.size()) + " bytes, neither the old " +
           std::to_string(scene.old_bytes.size()) + " nor the new " +
           std::to_string(new_bytes.size());
  // The checks above hold for killed runs too; those in this branch need a run that ended by
  // itself.
  if (run.exited) {
    if (run.exit_code == 0 && !is_new) return "exit status 0 but the library is the old one";
    // 127 with no output: the dynamic loader gave up before the program began.
    const bool never_started = run.exit_code == 127 && run.out.empty();
    // 3: the library was updated, but the messages could not all be written.
    if (run.exit_code != 0 && run.exit_code != 2 && run.exit_code != 3 && !never_started)
      return "exit status " + std::to_string(run.exit_code);
    if (run.exit_code == 3 && !is_new) return "exit status 3 but the library is the old one";
    if (never_started && !is_old) return "the library changed although the program never began";
    if (run.exit_code == 2 && !is_old) return "reported failure but the library was replaced";
    // A block run that failed after compressing the drawing puts it back, unless it says it
    // could not.
    if (scene.block && run.exit_code == 2 && run.out.find("Can not compress") == std::string::npos &&
        run.out.find("stays compressed") == std::string::npos) {
      // The existence test comes first so that a missing drawing is reported as such and never
      // read.
      if (!testutil::Exists(scene.member) || testutil::ReadFile(scene.member) != scene.member_bytes)
        return "the failed run did not put the drawing back";
      if (testutil::Exists(scene.member + ".gz")) return "the failed run left the compressed drawing";
    }
    // This applies whatever the exit status, success included.
    std::vector<std::string> temps = TempFilesIn(scene.dir.path());
    if (!temps.empty()) return "a temporary file remains: " + temps[0];
  } else if (run.signal != SIGKILL) {
    // SIGKILL is the one signal accepted, and such a run has passed once its library is whole.
    return "ended by signal " + std::to_string(run.signal);
  }
  return "";
}

}  // namespace safety
