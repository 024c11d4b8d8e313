// The files that become new members are read twice (checked, then copied into the library):
// what is copied must be what was checked, so a file that changed in between, or since it was
// examined, is refused instead of read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inputfiles.h"
#include "testutil.h"

namespace {

using testutil::TempDir;
using testutil::WriteFile;

// Sets the file's time of change to a second of its own, as another writer would leave it.
void Touch(const std::string& path, time_t when) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(InputFiles, ASecondReadIsOfTheBytesThatWereChecked) {
  struct Case {
    const char* what;
    bool reopen;                                  // the descriptor given back after the first read
    std::function<void(const std::string&)> change;  // between the two reads
    const char* problem;                          // "" for a second read that works
  };
  const std::vector<Case> cases = {
      {"unchanged", false, [](const std::string&) {}, ""},
      {"unchanged, opened again", true, [](const std::string&) {}, ""},
      {"same size, changed", false,
       [](const std::string& p) { WriteFile(p, "0123456789ABCDEF"); Touch(p, 1700000000); },
       "was changed while slbtool was reading it"},
      {"grown", false, [](const std::string& p) { WriteFile(p, "0123456789abcdef+"); },
       "was changed while slbtool was reading it"},
      {"same size, changed, opened again", true,
       [](const std::string& p) { WriteFile(p, "0123456789ABCDEF"); Touch(p, 1700000000); },
       "was changed while slbtool was reading it"},
      {"replaced by another file", true,
       [](const std::string& p) {
         WriteFile(p + ".new", "0123456789abcdef");
         ASSERT_EQ(rename((p + ".new").c_str(), p.c_str()), 0);
       },
       "was replaced by another file while slbtool was reading it"},
      {"removed", true, [](const std::string& p) { unlink(p.c_str()); },
       "cannot be opened: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "member.sld";
    WriteFile(path, "0123456789abcdef");
    Touch(path, 1600000000);
    InputFiles inputs(1);
    std::string problem;
    InputFile* file = inputs.Open(path, &problem);
    ASSERT_NE(file, nullptr) << problem;
    EXPECT_EQ(file->size, 16);
    std::string first, second;
    ASSERT_TRUE(inputs.Read(*file, [&](const unsigned char* d, size_t n) {
      first.append(reinterpret_cast<const char*>(d), n);
      return true;
    }, &problem)) << problem;
    EXPECT_EQ(first, "0123456789abcdef");
    if (c.reopen) inputs.Done(*file);
    c.change(path);
    const bool read = inputs.Read(*file, [&](const unsigned char* d, size_t n) {
      second.append(reinterpret_cast<const char*>(d), n);
      return true;
    }, &problem);
    if (*c.problem == '\0') {
      EXPECT_TRUE(read) << problem;
      EXPECT_EQ(second, first);
    } else {
      EXPECT_FALSE(read);
      EXPECT_EQ(problem, c.problem);
      EXPECT_EQ(second, "") << "bytes of a changed file were handed on";
    }
  }
}

TEST(InputFiles, AFileThatChangedSinceItWasExaminedIsNotTakenAsItIs) {
  for (const bool grow : {true, false}) {
    TempDir dir;
    const std::string path = dir / "member.sld";
    WriteFile(path, std::string(100000, 'x'));  // more than one piece
    InputFiles inputs(1);
    std::string problem;
    InputFile* file = inputs.Open(path, &problem);
    ASSERT_NE(file, nullptr) << problem;
    ASSERT_EQ(truncate(path.c_str(), grow ? 100001 : 99999), 0);
    EXPECT_FALSE(inputs.Read(*file, [](const unsigned char*, size_t) { return true; }, &problem));
    EXPECT_EQ(problem, grow ? "was changed while slbtool was reading it (it grew)"
                            : "was changed while slbtool was reading it (it became shorter)");
  }
}

TEST(InputFiles, OnlyRegularFilesWithinTheBoundAreTaken) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  WriteFile(dir / "huge", "");
  ASSERT_EQ(truncate((dir / "huge").c_str(), 1LL << 31), 0);  // one byte past the bound
  InputFiles inputs(4);
  std::string problem;
  EXPECT_EQ(inputs.Open(dir / "fifo", &problem), nullptr);  // and did not wait for a writer
  EXPECT_EQ(problem, "is a named pipe (FIFO), not a regular file");
  EXPECT_EQ(inputs.Open(dir.path(), &problem), nullptr);
  EXPECT_EQ(problem, "is a directory, not a regular file");
  EXPECT_EQ(inputs.Open(dir / "huge", &problem), nullptr);
  EXPECT_EQ(problem, "is larger than a library can hold");
  EXPECT_EQ(inputs.Open(dir / "absent", &problem), nullptr);
  EXPECT_EQ(problem, "cannot be opened: No such file or directory");
}

}  // namespace
