// Opening the library a command reads, and finding its members by name.
#include "libfile.h"

#include <strings.h>

#include "cli.h"

// Turns a path into an open library with its directory read, and a name into one of its members.
// NoMemberProblem words what FindMember returns, so the meaning of -1 and -2 must stay the same in
// both. The pointer from NamedMember points into the OpenedLibrary's own member vector and dangles
// once that vector changes or goes away.
int FindMember(const LibraryDirectory& dir, const std::string& name) {
  int found = -1;
  for (size_t i = 0; i < dir.members.size(); ++i)
    if (dir.members[i].name == name) return (int)i;
  // With members abc and ABC, the name ABC is settled above as index 1; Abc gets here, sets found
  // to 0 and returns -2 at the second match.
  for (size_t i = 0; i < dir.members.size(); ++i) {
    if (strcasecmp(dir.members[i].name.c_str(), name.c_str()) != 0) continue;
    if (found >= 0) return -2;
    found = (int)i;
  }
  return found;
}

std::string NoMemberProblem(int find_result, const std::string& name) {
  if (find_result == -2)
    return "holds several members whose names differ from " + name +
           " in case only; give the name exactly";
  return "holds no member named " + name;
}

bool OpenLibrary(const std::string& path, OpenedLibrary* lib) {
  std::string problem;
  // A FIFO or a device is refused before anything reads from it.
  lib->fd.Reset(OpenRegularFile(path, &problem));
  if (!lib->fd.valid()) {
    Fail(path, problem);
    return false;
  }
  if (fstat(lib->fd.get(), &lib->st) != 0) {
    Fail(path, "cannot be examined: " + ErrnoText());
    return false;
  }
  if (!ReadLibraryDirectory(lib->fd.get(), &lib->dir, &problem)) {
    Fail(path, "is damaged: " + problem + " (slbtool verify tells more)");
    return false;
  }
  return true;
}

const LibraryMember* NamedMember(const std::string& path, const OpenedLibrary& lib,
                                 const std::string& name) {
  const int index = FindMember(lib.dir, name);
  if (index < 0) {
    Fail(path, NoMemberProblem(index, name));
    return nullptr;
  }
  return &lib.dir.members[(size_t)index];
}
