#include "safety_util.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstring>

#include <gtest/gtest.h>

namespace safety {

namespace {

const char kHeader[32] = {'A', 'u', 't', 'o', 'C', 'A', 'D', ' ', 'S', 'l', 'i',
                          'd', 'e', ' ', 'L', 'i', 'b', 'r', 'a', 'r', 'y', ' ',
                          '1', '.', '0', '\r', '\n', 0x1a, 0, 0, 0, 0};

void Put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back((char)(v >> (8 * i)));
}

uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | (unsigned char)s[at + i];
  return v;
}

}  // namespace

const char kBackupSentinel[] = "the backup of an earlier run\n";

std::string BuildLibrary(const std::vector<Member>& members) {
  std::string out(kHeader, sizeof kHeader);
  uint32_t at = 32 + 36 * (uint32_t)(members.size() + 1);
  for (const Member& m : members) {
    std::string name = m.name.substr(0, 31);
    name.resize(32, '\0');
    out += name;
    Put32(&out, at);
    at += (uint32_t)m.bytes.size();
  }
  out.append(36, '\0');
  for (const Member& m : members) out += m.bytes;
  return out;
}

bool ParseLibrary(const std::string& bytes, std::vector<Member>* members) {
  members->clear();
  if (bytes.size() < 68) return false;
  std::vector<std::pair<std::string, uint32_t>> entries;
  size_t at = 32;
  for (;; at += 36) {
    if (at + 36 > bytes.size()) return false;
    if (bytes[at] == '\0') break;
    std::string name(bytes.data() + at, 32);
    name = name.substr(0, std::min(name.find('\0'), (size_t)31));
    entries.emplace_back(name, Get32(bytes, at + 32));
  }
  uint64_t expect = at + 36;
  for (size_t i = 0; i < entries.size(); ++i) {
    uint64_t start = entries[i].second;
    uint64_t end = i + 1 < entries.size() ? entries[i + 1].second : bytes.size();
    if (start != expect || end < start || end > bytes.size()) return false;
    members->push_back({entries[i].first, bytes.substr(start, end - start)});
    expect = end;
  }
  return expect == bytes.size();
}

std::string BlockMember(const std::string& gz) {
  std::string out;
  Put32(&out, (uint32_t)gz.size());
  Put32(&out, 0xF9F9F8F8u);
  return out + gz;
}

std::string Sldlibadd() { return SLDLIBADD_PATH; }
std::string Blklibadd() { return BLKLIBADD_PATH; }

std::vector<std::string> TempFilesIn(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : testutil::ListDir(dir))
    if (name.rfind("tl2mp~f", 0) == 0) found.push_back(name);
  return found;
}

std::string Example(const std::string& name) {
  return testutil::ReadFile(testutil::ExamplesDir() + "/" + name);
}

Scene::Scene(bool block_, const std::string& library_bytes, const std::string& member_bytes,
             const std::string& member_base)
    : block(block_),
      library(dir / (block_ ? "lib.dxl" : "lib.slb")),
      member(dir / (member_base + (block_ ? ".dxs" : ".sld"))),
      old_bytes(library_bytes),
      backup(dir / "lib.bak") {
  testutil::WriteFile(library, library_bytes);
  testutil::WriteFile(member, member_bytes);
  testutil::WriteFile(backup, kBackupSentinel);
  if (block) {
    // gzip records the drawing's modification time in its output.
    struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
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
  const bool is_old = now == scene.old_bytes, is_new = now == new_bytes;
  if (!is_old && !is_new)
    return "the library is torn: " + std::to_string(now.size()) + " bytes, neither the old " +
           std::to_string(scene.old_bytes.size()) + " nor the new " +
           std::to_string(new_bytes.size());
  if (run.exited) {
    if (run.exit_code == 0 && !is_new) return "exit status 0 but the library is the old one";
    // 127 with no output: the dynamic loader gave up before the program began.
    const bool never_started = run.exit_code == 127 && run.out.empty();
    if (run.exit_code != 0 && run.exit_code != 2 && !never_started)
      return "exit status " + std::to_string(run.exit_code);
    if (never_started && !is_old) return "the library changed although the program never began";
    if (run.exit_code == 2 && !is_old) return "reported failure but the library was replaced";
    std::vector<std::string> temps = TempFilesIn(scene.dir.path());
    if (!temps.empty()) return "a temporary file remains: " + temps[0];
  } else if (run.signal != SIGKILL) {
    return "ended by signal " + std::to_string(run.signal);
  }
  return "";
}

}  // namespace safety
