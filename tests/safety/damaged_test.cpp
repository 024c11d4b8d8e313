// Damaged libraries: every prefix of a sound library, and each field of each directory entry
// corrupted in turn. A damaged library is refused with a message that names it and says what
// is wrong; the library, and the backup of an earlier run, stay byte for byte as they were.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "safety_util.h"
#include "testutil.h"

namespace {

using safety::Member;
using safety::Scene;

struct Library {
  std::string label;
  bool block;
  std::string bytes;  // empty: not available on this machine
};

// The sound libraries the sweeps start from.
Library GetLibrary(const std::string& label) {
  if (label == "velisp_slb") return {label, false, testutil::ReadExample("velisp-mylib.slb")};
  if (label == "block_dxl") {
    // A block library as blklibadd writes it; the container does not look inside the data.
    std::vector<Member> members = {
        {"DN", libbuilder::Block(testutil::ReadExample("velisp-slide_dn.sld"))},
        {"KSS", libbuilder::Block(testutil::ReadExample("velisp-slide_kss.sld"))},
        {"KZ", libbuilder::Block(testutil::ReadExample("velisp-slide_kz.sld"))}};
    return {label, true, libbuilder::Library(members)};
  }
  // A real library with 22 members that may not be copied into the project.
  const std::string path = testutil::RealDataFile(testutil::kUnlicensedLibrary);
  if (path.empty()) return {label, false, ""};
  return {label, false, testutil::ReadFile(path)};
}

using libbuilder::OffsetOf;
using libbuilder::SetOffset;

std::string MemberBytes() { return testutil::ReadExample("velisp-slide_kss.sld"); }

// A refused run: exit status 2, a message that names the library and what is wrong, and
// nothing written: not the library, not its backup, no temporary file.
void ExpectRefused(const Scene& scene, const testutil::RunResult& run) {
  EXPECT_TRUE(run.exited && run.exit_code == 2) << run.out;
  EXPECT_NE(run.out.find("\nThe library \"" + scene.library + "\" is damaged: "), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(". It was not changed."), std::string::npos) << run.out;
  EXPECT_TRUE(testutil::ReadFile(scene.library) == scene.old_bytes) << "the library changed";
  EXPECT_EQ(testutil::ReadFile(scene.backup), safety::kBackupSentinel) << "the backup was replaced";
  EXPECT_TRUE(safety::TempFilesIn(scene.dir.path()).empty());
}

// An accepted run: exit status 0 and the old members, then the new one, in a sound library.
void ExpectAppended(const Scene& scene, const testutil::RunResult& run,
                    const std::vector<Member>& old_members) {
  ASSERT_TRUE(run.exited && run.exit_code == 0) << run.out;
  std::vector<Member> now;
  ASSERT_TRUE(libbuilder::Parse(testutil::ReadFile(scene.library), &now));
  ASSERT_EQ(now.size(), old_members.size() + 1);
  for (size_t i = 0; i < old_members.size(); ++i) {
    EXPECT_EQ(now[i].name, old_members[i].name.substr(0, 31));
    EXPECT_TRUE(now[i].bytes == old_members[i].bytes) << "member " << i << " changed";
  }
  EXPECT_EQ(now.back().name, "MEMBER");
}

// ---- Every prefix ----------------------------------------------------------------------------

// Prefixes are swept in shards, one CTest test each, so that they run side by side.
constexpr int kShards = 4;

// (library, shard)
class SafetyEveryPrefix : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

// Every length from 0 to one byte short, except that a large library is sampled past its
// directory (every 61st length, and each member boundary with its neighbours).
std::vector<size_t> PrefixLengths(const std::string& lib, const std::vector<Member>& members) {
  std::vector<size_t> lengths;
  if (lib.size() <= 4096) {
    for (size_t p = 0; p < lib.size(); ++p) lengths.push_back(p);
    return lengths;
  }
  const size_t data_start = libbuilder::EntryAt(members.size() + 1);
  for (size_t p = 0; p < lib.size(); ++p) {
    bool boundary = false;
    for (size_t i = 0; i < members.size(); ++i) {
      size_t at = OffsetOf(lib, i);
      if (p + 1 >= at && p <= at + 1) boundary = true;
    }
    if (p <= data_start + 1 || p % 61 == 0 || boundary) lengths.push_back(p);
  }
  return lengths;
}

TEST_P(SafetyEveryPrefix, IsRefusedOrKeptWhole) {
  const Library lib = GetLibrary(std::get<0>(GetParam()));
  if (lib.bytes.empty()) GTEST_SKIP() << "the shared real library is not on this machine";
  std::vector<Member> members;
  ASSERT_TRUE(libbuilder::Parse(lib.bytes, &members));
  const size_t last_start = OffsetOf(lib.bytes, members.size() - 1);
  int refused = 0, kept = 0;
  for (size_t p : PrefixLengths(lib.bytes, members)) {
    if ((int)(p % kShards) != std::get<1>(GetParam())) continue;
    SCOPED_TRACE("prefix of " + std::to_string(p) + " bytes");
    Scene scene(lib.block, lib.bytes.substr(0, p), MemberBytes());
    testutil::RunResult run = scene.Run();
    if (p < last_start) {
      // Some member starts beyond the end, or the directory itself is cut.
      ExpectRefused(scene, run);
      ++refused;
    } else {
      // Cut inside the last member: the format stores no lengths, so this is a sound library
      // whose last member is shorter. It is kept byte for byte and the new member follows.
      std::vector<Member> cut = members;
      cut.back().bytes.resize(p - last_start);
      ExpectAppended(scene, run, cut);
      ++kept;
    }
    if (HasFailure()) break;
  }
  printf("[ figures ] %s shard %d: %d prefixes refused, %d cut inside the last member kept\n",
         lib.label.c_str(), std::get<1>(GetParam()), refused, kept);
}

INSTANTIATE_TEST_SUITE_P(Sweep, SafetyEveryPrefix,
                         ::testing::Combine(::testing::Values(std::string("velisp_slb"),
                                                              std::string("block_dxl"),
                                                              std::string("zhugecaomao_slb")),
                                            ::testing::Range(0, kShards)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, int>>& info) {
                           return std::get<0>(info.param) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

// ---- Each field of each entry ----------------------------------------------------------------

struct Corruption {
  std::string what;
  bool refused;  // false: the library stays sound and the member is appended
  std::function<void(std::string*)> apply;
};

// The corruptions of entry e of a library with n members (e == n is the terminating entry).
std::vector<Corruption> CorruptionsOf(const std::string& lib, int e, int n) {
  const uint32_t data_start = (uint32_t)libbuilder::EntryAt(n + 1);
  const uint32_t file_length = (uint32_t)lib.size();
  std::vector<Corruption> list;
  auto offset = [&](const std::string& what, uint32_t v, bool refused = true) {
    list.push_back({what, refused, [e, v](std::string* l) { SetOffset(l, e, v); }});
  };
  if (e == n) {
    list.push_back({"terminator given a name", true, [e](std::string* l) { (*l)[libbuilder::EntryAt(e)] = 'X'; }});
    offset("terminator offset 0xDEADBEEF (never used)", 0xDEADBEEFu, false);
    return list;
  }
  list.push_back({"name emptied", true, [e](std::string* l) { (*l)[libbuilder::EntryAt(e)] = '\0'; }});
  list.push_back({"name of 32 characters without NUL", false,
                  [e](std::string* l) { l->replace(libbuilder::EntryAt(e), 32, 32, 'N'); }});
  offset("offset 0", 0);
  offset("offset inside the header", 31);
  offset("offset inside the directory", data_start - 1);
  offset("offset one past the end", file_length + 1);
  offset("offset INT32_MAX", (uint32_t)INT32_MAX);
  offset("offset negative (0x80000000)", 0x80000000u);
  offset("offset -1", 0xFFFFFFFFu);
  if (e == 0) offset("first offset one past the directory", data_start + 1);
  if (e > 0) offset("offset before the previous member", OffsetOf(lib, e - 1) - 1);
  if (e + 1 < n) offset("offset after the next member", OffsetOf(lib, e + 1) + 1);
  return list;
}

class SafetyEachField : public ::testing::TestWithParam<std::string> {};

TEST_P(SafetyEachField, CorruptedIsRefused) {
  const Library lib = GetLibrary(GetParam());
  if (lib.bytes.empty()) GTEST_SKIP() << "the shared real library is not on this machine";
  std::vector<Member> members;
  ASSERT_TRUE(libbuilder::Parse(lib.bytes, &members));
  const int n = (int)members.size();
  int refused = 0, accepted = 0;
  for (int e = 0; e <= n; ++e) {
    for (const Corruption& c : CorruptionsOf(lib.bytes, e, n)) {
      SCOPED_TRACE("entry " + std::to_string(e) + ": " + c.what);
      std::string bad = lib.bytes;
      c.apply(&bad);
      Scene scene(lib.block, bad, MemberBytes());
      testutil::RunResult run = scene.Run();
      if (c.refused) {
        ExpectRefused(scene, run);
        ++refused;
      } else {
        std::vector<Member> expect = members;
        if (e < n) libbuilder::Parse(bad, &expect);
        ExpectAppended(scene, run, expect);
        ++accepted;
      }
      if (HasFailure()) return;
    }
  }
  printf("[ figures ] %s: %d corrupted fields refused, %d harmless ones accepted\n",
         lib.label.c_str(), refused, accepted);
}

INSTANTIATE_TEST_SUITE_P(Sweep, SafetyEachField,
                         ::testing::Values("velisp_slb", "block_dxl", "zhugecaomao_slb"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
