// Member names, backup names, temporary names and the cleanup command.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "append.h"
#include "runprog.h"
#include "tempnames.h"
#include "testutil.h"

namespace {

struct NameCase {
  const char* path;
  int is_block;
  const char* name;
};

const NameCase kNameCases[] = {
    {"/home/u/slides/Arrow.sld", 0, "ARROW"},
    {"door.left.sld", 0, "DOOR.LEFT"},
    {"arrow", 0, "ARROW"},
    {"arrow.sld", 0, "ARROW"},
    {"abcdefghijklmnopqrstuvwxyz0123456789.sld", 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
    {"/tmp/Valve-2.dxs.gz", 1, "VALVE-2"},
    {"a.b.dxs.gz", 1, "A.B"},
    {"Valve.dxs.gz", 1, "VALVE"},
    {"dir.x/plain", 0, "PLAIN"},       // a dot in the directory never counts
    {".sld", 0, ""},                   // refused by the append procedure
    {"umlaut\xE4.sld", 0, "UMLAUT\xE4"},  // only ASCII letters change case
};

TEST(MemberName, Table) {
  for (const NameCase& c : kNameCases) {
    char out[100];
    MemberNameFor(c.path, c.is_block, out);
    EXPECT_STREQ(out, c.name) << c.path;
  }
}

TEST(BackupPath, ReplacesTheExtensionOfTheBaseName) {
  const std::pair<const char*, const char*> cases[] = {
      {"libs/blocks.dxl", "libs/blocks.bak"},
      {"lib.", "lib.bak"},
      {"mylib", "mylib.bak"},
      {"old.libs/blocks", "old.libs/blocks.bak"},
  };
  for (const auto& [path, backup] : cases) {
    char out[100];
    BackupPathFor(path, out, sizeof out);
    EXPECT_STREQ(out, backup) << path;
  }
}

TEST(TempNames, PatternAndCounterPastExistingNames) {
  testutil::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  const std::string prefix = home.path() + "/tl2mp~f2.tmp%-" + std::to_string(getpid()) + "-";
  // The name carries the time in seconds; try again if a second boundary falls between calls.
  bool checked = false;
  for (int attempt = 0; attempt < 3 && !checked; ++attempt) {
    std::string first = MakeTempName("add_to_slb");
    ASSERT_EQ(first.compare(0, prefix.size(), prefix), 0) << first;
    ASSERT_GE(first.size(), prefix.size() + 14);
    EXPECT_EQ(first.substr(first.size() - 14), "-add_to_slb00%");
    testutil::WriteFile(first, "leftover of an earlier run");
    std::string second = MakeTempName("add_to_slb");
    unlink(first.c_str());
    if (second.substr(0, second.size() - 3) != first.substr(0, first.size() - 3)) continue;
    EXPECT_EQ(second.substr(second.size() - 3), "01%");
    checked = true;
  }
  EXPECT_TRUE(checked);

  unsetenv("HOME");
  EXPECT_STREQ(TempPathInHome(1), "tl2mp~f2.tmp%");
  EXPECT_STREQ(TempPathInTmp(3), "/tmp/tl2mp~f4.tmp%");
}

// The cleanup command removes the whole family of the name, and a HOME with quotes, blanks,
// dollars or backquotes cannot run anything through it.
TEST(TempNames, CleanupCommandQuotesTheName) {
  testutil::TempDir scratch;
  const std::string home = scratch / "a'b c$(touch PWNED1)`touch PWNED2`";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  setenv("HOME", home.c_str(), 1);
  std::string name = MakeTempNameInHome("add_to_slb");
  std::string family = name.substr(0, name.size() - 1);
  testutil::WriteFile(name, "x");
  testutil::WriteFile(family + "-more", "y");
  testutil::WriteFile(home + "/unrelated", "z");
  std::string command = TempCleanupCommand();
  ASSERT_FALSE(command.empty());
  testutil::RunOptions in_scratch;
  in_scratch.cwd = scratch.path();
  auto r = testutil::Run({"/bin/sh", "-c", command}, in_scratch);
  EXPECT_TRUE(r.exited && r.exit_code == 0) << r.err;
  EXPECT_FALSE(testutil::Exists(name));
  EXPECT_FALSE(testutil::Exists(family + "-more"));
  EXPECT_TRUE(testutil::Exists(home + "/unrelated"));
  EXPECT_FALSE(testutil::Exists(scratch / "PWNED1"));
  EXPECT_FALSE(testutil::Exists(scratch / "PWNED2"));
  unsetenv("HOME");
}

TEST(TempNames, InDirectoryVariantSkipsExistingNames) {
  testutil::TempDir dir;
  char first[2000];
  ASSERT_EQ(MakeTempNameInDir(dir.path().c_str(), "add_to_slb", first, sizeof first), 0);
  testutil::WriteFile(first, "planted");
  char second[2000];
  ASSERT_EQ(MakeTempNameInDir(dir.path().c_str(), "add_to_slb", second, sizeof second), 0);
  EXPECT_STRNE(first, second);
  // A dangling link takes its name too: access() would call it free, and an exclusive create
  // would then fail on it for ever.
  ASSERT_EQ(symlink("nowhere/at/all", second), 0);
  char third[2000];
  ASSERT_EQ(MakeTempNameInDir(dir.path().c_str(), "add_to_slb", third, sizeof third), 0);
  EXPECT_STRNE(third, second);
  EXPECT_STRNE(third, first);
  // Asked to go on from a count, the generator starts there and says which count it took.
  char from[2000];
  int count = 5;
  ASSERT_EQ(MakeTempNameInDir(dir.path().c_str(), "add_to_slb", from, sizeof from, &count), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(std::string(from).substr(std::string(from).size() - 14), "-add_to_slb05%") << from;
  char tiny[20];
  EXPECT_EQ(MakeTempNameInDir(dir.path().c_str(), "add_to_slb", tiny, sizeof tiny), -1);
}

}  // namespace
