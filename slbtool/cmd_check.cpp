// The checking command: verify.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cli.h"
#include "libfile.h"
#include "libformat.h"
#include "memberfiles.h"

// Checks a library without changing it, from the outside in: the header bytes, then the directory,
// then each member that the directory lists. Each finding goes through the report lambda, which
// prints one line on standard output and raises the count that decides the exit status. A wrong
// header does not stop the run, but a directory that cannot be read does, since the members are
// found through it. With no finding the command prints a summary and returns kExitOk; otherwise it
// ends in Fail with the count.
int CmdVerify(const CommandLine& line) {
  const std::string& path = line.args[0];
  int problems = 0;
  const std::string shown_path = EscapeControlBytes(path);
  auto report = [&](const std::string& what) {
    // One line a problem, whatever bytes the member names hold.
    printf("%s: %s\n", shown_path.c_str(), EscapeControlBytes(what).c_str());
    ++problems;
  };
  std::string opening;
  FdGuard fd(OpenRegularFile(path, &opening));
  if (!fd.valid()) return Fail(path, opening);
  unsigned char header[kLibraryHeaderSize] = {0};
  const ssize_t got = PreadFully(fd.get(), header, sizeof header, 0);
  // Byte 27 is 1A in the libraries we write; other writers leave it 0.
  if (got == (ssize_t)sizeof header &&
      (memcmp(header, kLibraryHeader, 27) != 0 || (header[27] != 0x1A && header[27] != 0)))
    report("header: it does not start with the library id \"AutoCAD Slide Library 1.0\" CR LF");
  LibraryDirectory dir;
  std::string problem;
  if (!ReadLibraryDirectory(fd.get(), &dir, &problem)) {
    report("directory: " + problem + "; the members were not checked");
  } else {
    // emplace leaves an existing entry alone, so a third member of the same name is also reported
    // against the first one.
    std::map<std::string, std::string> seen;  // upper-cased name -> first member of that name
    int slides = 0, blocks = 0;
    for (size_t i = 0; i < dir.members.size(); ++i) {
      const LibraryMember& m = dir.members[i];
      const std::string who = "member " + std::to_string(i + 1) + " (" + m.name + ")";
      const std::string upper = MemberNameKey(m.name);
      if (!seen.emplace(upper, m.name).second)
        report(who + ": an earlier member is called " + seen[upper] + " as well, and hides it");
      const MemberReport r = ExamineMember(fd.get(), m);
      // The rest of the report is not consulted for a member that could not be read, so it is
      // neither counted nor reported twice.
      if (!r.readable) {
        report(who + ": " + r.problem);
        continue;
      }
      if (r.kind == MemberKind::kSlide) ++slides;
      if (r.kind == MemberKind::kBlock) ++blocks;
      if (!r.sound)
        report(who + ": " + (r.kind == MemberKind::kSlide ? "slide: " :
                             r.kind == MemberKind::kBlock ? "block: " : "") + r.problem);
    }
    // The totals are printed when nothing was reported, so they never stand beside a problem line.
    if (problems == 0) {
      printf("%s: sound: %zu member%s (%d slide%s, %d block%s), %d bytes\n", shown_path.c_str(),
             dir.members.size(), dir.members.size() == 1 ? "" : "s", slides,
             slides == 1 ? "" : "s", blocks, blocks == 1 ? "" : "s", (int)dir.file_length);
      return kExitOk;
    }
  }
  return Fail(path, std::to_string(problems) + " problem" + (problems == 1 ? "" : "s") + " found");
}
