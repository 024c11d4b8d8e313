// The editing commands: create, add, delete, replace, rename and order. Each but create is a
// plan of the new member list for RewriteLibrary, which carries it out safely.
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli.h"
#include "libfile.h"
#include "libformat.h"
#include "memberfiles.h"
#include "rewrite.h"
#include "textescape.h"

namespace {

// The files a command takes: its arguments from `first` on, or the paths of --from LIST.
bool FilesOf(const CommandLine& line, size_t first, std::vector<std::string>* files, int* status) {
  // `args` must hold at least `first` entries, or the range would start past its end; the callers
  // here pass 1, having already taken args[0] as the library.
  files->assign(line.args.begin() + (long)first, line.args.end());
  // An empty result counts as success. CmdCreate then makes an empty library, while CmdAdd turns
  // it into a usage error.
  if (!line.Has("--from")) return true;
  const std::string& list = line.opts.at("--from");
  if (!files->empty()) {
    *status = UsageError(line, "give the files or --from LIST, not both");
    return false;
  }
  std::string problem;
  if (!ReadMemberList(list, files, &problem)) {
    *status = Fail(list == "-" ? "standard input" : list, problem);
    return false;
  }
  return true;
}

// Every old member, in its place.
void KeepAll(const LibraryDirectory& old, std::vector<NewMember>* members) {
  // Appends, so members[i] matches old.members[i] only if the list was empty before. CmdDelete,
  // ReplaceWith and CmdRename rely on that when they index the new list with an old index.
  for (size_t i = 0; i < old.members.size(); ++i) {
    members->emplace_back();
    members->back().name = old.members[i].name;
    // Ties the entry to the old member whose bytes it keeps. It stays right when entries are later
    // moved, erased or renamed; ReplaceWith sets -1 where new bytes take over.
    members->back().old_index = (int)i;
  }
}

// Pairs files[i] with members[i], so both must be in the same order. CmdAdd therefore passes only
// the added members, not the whole new list.
void ReportNamed(const std::vector<std::string>& files, const std::vector<NewMember>& members) {
  for (size_t i = 0; i < files.size() && i < members.size(); ++i)
    printf("%s -> %s\n", EscapeControlBytes(files[i]).c_str(),
           EscapeControlBytes(members[i].name).c_str());
}

const char* Plural(size_t n) { return n == 1 ? "" : "s"; }

// The member that a name on the command line means, or false with *problem set.
bool Find(const LibraryDirectory& dir, const std::string& name, int* index, std::string* problem) {
  *index = FindMember(dir, name);
  // A negative index is no position but tells NoMemberProblem what went wrong, so callers must not
  // use *index after false.
  if (*index >= 0) return true;
  *problem = NoMemberProblem(*index, name);
  return false;
}

}  // namespace

// Works without RewriteLibrary, as there is no old library to keep. The member list and its length
// are settled first, then the bytes are streamed into an OutputFile, which takes the name `path`
// only at Commit. Every return before that leaves nothing under the name.
int CmdCreate(const CommandLine& line) {
  const std::string& path = line.args[0];
  std::vector<std::string> files;
  int status = kExitOk;
  if (!FilesOf(line, 1, &files, &status)) return status;
  const std::string exists = "exists already; slbtool create makes only new libraries";
  // Nothing that is there is written: not a file, a device, a directory or a link, dangling or
  // not. A file made meanwhile is not replaced either: the new one is renamed into place only
  // where no file is.
  struct stat st;
  // stat would follow a link and fail on a dangling one, as if the name were free. This early test
  // spares reading the inputs; Open and Commit still report kExists for a file that appears later.
  if (lstat(path.c_str(), &st) == 0) return Fail(path, exists);
  std::vector<NewMember> members;
  std::string problem;
  const LibraryKind kind = KindOfLibrary(path, -1, LibraryDirectory());
  // Declared out here because it is used twice: MembersFromFiles fills the plan with it, and
  // WriteLibrary needs it again when the bytes are written.
  InputFiles inputs(files.size());
  bool too_large = false;
  const std::string larger = "would be larger than 2147483647 bytes, the most its offsets can "
                             "address; nothing was written";
  if (!MembersFromFiles(files, kind, nullptr, &inputs, &members, &problem, &too_large))
    return Fail(path, too_large ? larger : problem + "; nothing was written");
  // Found before the output is opened, so a library too large for its offsets is refused without a
  // file being made. A negative length means just that.
  const int64_t length = LibraryLength(nullptr, members);
  if (length < 0) return Fail(path, larger);
  OutputFile out;
  OutputFile::Options options;
  options.replace_existing = false;
  // A library, unlike a picture, is never written to standard output: "-" is a file name here.
  if (!out.Open(path == "-" ? "./-" : path, options, &problem))
    return Fail(path, out.refusal() == OutputFile::kExists ? exists : "cannot be created: " + problem);
  // Written in large pieces: a library of many small members takes a few hundred calls.
  std::vector<unsigned char> pending;
  // The capacity is also the limit the writer below tests against. clear() keeps it, and nothing
  // is inserted beyond it, so the buffer is never reallocated.
  pending.reserve(256 * 1024);
  auto flush = [&]() {
    const bool ok = out.Write(pending.data(), pending.size(), &problem);
    pending.clear();
    return ok;
  };
  std::string read_problem;
  const bool written = WriteLibrary(-1, nullptr, members, &inputs,
                                    [&](const void* data, size_t size) {
                                      const auto* bytes = static_cast<const unsigned char*>(data);
                                      // Flushes before the piece that would not fit. If the
                                      // capacity is 262144, with 262000 bytes pending and 200
                                      // arriving, the 262000 go out first and the 200 start the
                                      // next batch.
                                      if (pending.size() + size > pending.capacity() && !flush())
                                        return false;
                                      // A piece as large as the whole buffer skips it. Order is
                                      // kept: with even one byte pending, the sum exceeded the
                                      // capacity and the flush above has emptied the buffer.
                                      if (size >= pending.capacity())
                                        return out.Write(bytes, size, &problem);
                                      pending.insert(pending.end(), bytes, bytes + size);
                                      return true;
                                    },
                                    &read_problem) &&
                       flush();
  // Failures come by two ways: read_problem from WriteLibrary itself, `problem` from out.Write.
  // This one is tested first, since `problem` says nothing about a member that could not be read.
  if (!written && !read_problem.empty()) return Fail(path, read_problem + "; nothing was written");
  // Commit runs only after a complete write, so a partial library never gets the name.
  if (!written || !out.Commit(&problem))
    return Fail(path, out.refusal() == OutputFile::kExists ? exists
                                                           : problem + "; nothing was left behind");
  MarkLibraryChanged();
  if (members.empty()) {
    printf("Created the empty library %s (%d bytes).\n", EscapeControlBytes(path).c_str(),
           kEmptyLibrarySize);
  } else {
    ReportNamed(files, members);
    printf("Created the %s %s with %zu member%s (%lld bytes).\n", KindText(kind),
           EscapeControlBytes(path).c_str(),
           members.size(), Plural(members.size()), (long long)length);
  }
  return kExitOk;
}

// The lambda is the plan: it gets the old directory, fills the new member list, and refuses the
// change by returning false with *problem set. What the report needs leaves it through the
// captured `added` and `old_count`.
int CmdAdd(const CommandLine& line) {
  const std::string& path = line.args[0];
  std::vector<std::string> files;
  int status = kExitOk;
  if (!FilesOf(line, 1, &files, &status)) return status;
  // Only a command with neither files nor --from is refused here; a list that was read without
  // error but names nothing goes on.
  if (files.empty() && !line.Has("--from")) return UsageError(line, "add takes FILE... or --from LIST");
  std::vector<NewMember> added;
  size_t old_count = 0;
  // Must outlive the plan, because RewriteLibrary is handed the same object for writing the
  // members.
  InputFiles inputs(files.size());
  const RewriteResult r = RewriteLibrary(
      path.c_str(), [&](int fd, const LibraryDirectory& old, std::vector<NewMember>* members,
                        std::string* problem) {
        bool too_large = false;
        if (!MembersFromFiles(files, KindOfLibrary(path, fd, old), &old, &inputs, &added, problem,
                              &too_large)) {
          *problem = too_large ? "would grow beyond 2147483647 bytes, the most its offsets can "
                                 "address; it was not changed"
                               : *problem + "; it was not changed";
          return false;
        }
        old_count = old.members.size();
        KeepAll(old, members);
        members->insert(members->end(), added.begin(), added.end());
        // clear() would keep the memory allocated, so the buffer is swapped with an empty one. The
        // names stay in `added` for ReportNamed.
        for (NewMember& m : added) std::vector<unsigned char>().swap(m.bytes);  // held once
        return true;
      },
      &inputs);
  if (!r.ok) return Fail(path, r.problem);
  MarkLibraryChanged();
  ReportNamed(files, added);
  printf("Added %zu member%s to %s, which now holds %zu; the old library is in %s.\n",
         added.size(), Plural(added.size()), EscapeControlBytes(path).c_str(),
         old_count + added.size(), EscapeControlBytes(r.backup_path).c_str());
  return kExitOk;
}

// Plans the old list without one entry. The members after it move up a place but keep their
// old_index: deleting B from A, B, C leaves the old indexes 0 and 2.
int CmdDelete(const CommandLine& line) {
  const std::vector<std::string>& args = line.args;
  std::string deleted;
  const RewriteResult r = RewriteLibrary(
      args[0].c_str(), [&](int, const LibraryDirectory& old, std::vector<NewMember>* members,
                           std::string* problem) {
        int index;
        if (!Find(old, args[1], &index, problem)) return false;
        // Copied for the message, as the directory spells it rather than as it was typed, because
        // `old` is at hand only inside the plan.
        deleted = old.members[(size_t)index].name;
        KeepAll(old, members);
        members->erase(members->begin() + index);
        return true;
      });
  if (!r.ok) return Fail(args[0], r.problem);
  MarkLibraryChanged();
  printf("Deleted %s from %s; the old library is in %s.\n", EscapeControlBytes(deleted).c_str(),
         EscapeControlBytes(args[0]).c_str(), EscapeControlBytes(r.backup_path).c_str());
  return kExitOk;
}

namespace {

// replace LIB NAME FILE, with FILE held in memory (with the member made of it).
int ReplaceWith(const CommandLine& line, const std::string& file) {
  const std::vector<std::string>& args = line.args;
  std::vector<unsigned char> input;
  std::string problem;
  // Read before the rewrite starts, so an unreadable FILE fails without the library being touched.
  if (!ReadWholeInput(file, &input, &problem)) return Fail(file, problem);
  std::string replaced, what;
  const RewriteResult r = RewriteLibrary(
      args[0].c_str(), [&](int fd, const LibraryDirectory& old, std::vector<NewMember>* members,
                           std::string* why) {
        int index;
        if (!Find(old, args[1], &index, why)) return false;
        // FILE becomes what the old member was: a slide, or a block, which its first bytes
        // tell.
        std::vector<unsigned char> old_head;
        if (!ReadMemberHead(fd, old.members[(size_t)index], &old_head, why)) {
          *why += "; the library was not changed";
          return false;
        }
        MemberKind kind = KindOfMember(old_head.data(), old_head.size());
        // FILE has a say only when the old member is of no known kind; then a slide may take its
        // place. An old block stays a block, and BlockMemberFrom decides whether FILE can become
        // one.
        if (kind == MemberKind::kUnknown && HasSlideId(input.data(), input.size()))
          kind = MemberKind::kSlide;
        if (kind == MemberKind::kUnknown) {
          *why = "the member is neither a slide nor a block, and " + file +
                 " is no slide; the library was not changed";
          return false;
        }
        KeepAll(old, members);
        NewMember& member = (*members)[(size_t)index];
        // No old bytes are kept: the content now comes from member.bytes. Name and place are those
        // KeepAll gave it.
        member.old_index = -1;
        what = "slide";
        bool made;
        if (kind == MemberKind::kSlide) {
          made = CheckSlideMember(input, why);
          member.bytes = input;
        } else {
          // Also passes `what`, so that the final message can name what was stored instead of
          // "slide".
          made = BlockMemberFrom(file, input, &member.bytes, &what, why);
        }
        // *why holds a phrase without a subject, so the file name goes in front. Returning false
        // drops the whole plan, including the entry already altered.
        if (!made) {
          *why = file + " " + *why + "; the library was not changed";
          return false;
        }
        replaced = member.name;
        return true;
      });
  if (!r.ok) return Fail(args[0], r.problem);
  MarkLibraryChanged();
  printf("Replaced %s in %s with the %s %s; the old library is in %s.\n",
         EscapeControlBytes(replaced).c_str(), EscapeControlBytes(args[0]).c_str(), what.c_str(),
         EscapeControlBytes(file).c_str(), EscapeControlBytes(r.backup_path).c_str());
  return kExitOk;
}

}  // namespace

// Turns exhausted memory into an ordinary failure; any other exception passes on.
int CmdReplace(const CommandLine& line) {
  const std::string& file = line.args[2];
  // The new member is the one thing held whole: it is checked or compressed before it is
  // stored. A file too large for memory stops the command here, and on the way out the rewrite
  // removes its temporary file.
  try {
    return ReplaceWith(line, file);
  } catch (const std::bad_alloc&) {
    return Fail(file, "is too large to be held in memory; " + line.args[0] + " was not changed");
  }
}

int CmdRename(const CommandLine& line) {
  const std::vector<std::string>& args = line.args;
  const std::string& path = args[0];
  const std::string& new_name = args[2];
  // The name as the directory holds it: 1 to 31 bytes before its NUL, none of them a control
  // character, which would garble every listing.
  std::string bad;
  // size() counts bytes, not letters: 16 letters of two UTF-8 bytes each make 32 and are refused.
  // A name that EscapeControlBytes returns unaltered holds no control character.
  if (new_name.empty()) bad = "is empty, and an empty name would end the directory";
  else if (new_name.size() > (size_t)kDirNameMax)
    bad = "is " + std::to_string(new_name.size()) + " characters long; a member name holds at "
          "most 31";
  else if (EscapeControlBytes(new_name) != new_name)
    bad = "holds a control character";
  if (!bad.empty()) return Fail(path, "the new name \"" + new_name + "\" " + bad + "; nothing was changed");
  std::string old_name;
  bool unchanged = false;
  const RewriteResult r = RewriteLibrary(
      path.c_str(), [&](int, const LibraryDirectory& old, std::vector<NewMember>* members,
                        std::string* problem) {
        int index;
        if (!Find(old, args[1], &index, problem)) return false;
        old_name = old.members[(size_t)index].name;
        for (size_t i = 0; i < old.members.size(); ++i) {
          // Names differing only in case count as the same. The member itself is skipped, so "abc"
          // can become "ABC" unless another member has that name in any case.
          if ((int)i != index && strcasecmp(old.members[i].name.c_str(), new_name.c_str()) == 0) {
            *problem = "holds a member named " + old.members[i].name + " already; it was not "
                       "changed";
            return false;
          }
        }
        if (old_name == new_name) {
          // Returning false is the one way to stop the rewrite, so this flag tells "nothing to do"
          // from a failure.
          unchanged = true;
          *problem = "";
          return false;
        }
        // Only the name differs from the old list; old_index still points at the same bytes.
        KeepAll(old, members);
        (*members)[(size_t)index].name = new_name;
        return true;
      });
  // Must come before the test of r.ok, or a rename to the same name would be reported as an error
  // with no text.
  if (unchanged) {
    printf("%s is named so in %s already; the library was not changed.\n",
           EscapeControlBytes(new_name).c_str(), EscapeControlBytes(path).c_str());
    return kExitOk;
  }
  if (!r.ok) return Fail(path, r.problem);
  MarkLibraryChanged();
  printf("Renamed %s to %s in %s; the old library is in %s.\n",
         EscapeControlBytes(old_name).c_str(), EscapeControlBytes(new_name).c_str(),
         EscapeControlBytes(path).c_str(), EscapeControlBytes(r.backup_path).c_str());
  return kExitOk;
}

// Puts the named members first, in the order given, and the others after them in their old order.
// For A, B, C, D and the names D B, the result is D, B, A, C, with old indexes 3, 1, 0, 2.
int CmdOrder(const CommandLine& line) {
  const std::string& path = line.args[0];
  const std::vector<std::string> names(line.args.begin() + 1, line.args.end());
  bool unchanged = false;
  std::vector<std::string> first;
  const RewriteResult r = RewriteLibrary(
      path.c_str(), [&](int, const LibraryDirectory& old, std::vector<NewMember>* members,
                        std::string* problem) {
        // Gathers every wrong name before refusing, so that one run shows them all.
        std::vector<std::string> problems;
        std::vector<int> chosen;
        std::vector<bool> taken(old.members.size(), false);
        for (const std::string& name : names) {
          int index;
          std::string why;
          if (!Find(old, name, &index, &why)) {
            problems.push_back(why);
          } else if (taken[(size_t)index]) {
            // Repeats are found by index, not by text, so two spellings that Find takes for one
            // member count as naming it twice.
            problems.push_back(old.members[(size_t)index].name + " is named twice");
          } else {
            taken[(size_t)index] = true;
            chosen.push_back(index);
          }
        }
        if (!problems.empty()) {
          *problem = problems[0];
          for (size_t i = 1; i < problems.size(); ++i) *problem += "; " + problems[i];
          *problem += "; it was not changed";
          return false;
        }
        for (int index : chosen) {
          members->emplace_back();
          members->back().name = old.members[(size_t)index].name;
          members->back().old_index = index;
          first.push_back(members->back().name);
        }
        for (size_t i = 0; i < old.members.size(); ++i) {
          // Skipping what was placed above makes the new list hold each old member exactly once; a
          // member left out here would be lost from the library.
          if (taken[i]) continue;
          members->emplace_back();
          members->back().name = old.members[i].name;
          members->back().old_index = (int)i;
        }
        unchanged = true;
        // As the list is a rearrangement of the old one, it is unchanged exactly when each
        // old_index equals its position. Naming A B in A, B, C, D gives 0, 1, 2, 3, and the
        // rewrite is called off.
        for (size_t i = 0; i < members->size() && unchanged; ++i)
          unchanged = (*members)[i].old_index == (int)i;
        if (unchanged) problem->clear();
        return !unchanged;
      });
  std::string listed;
  for (size_t i = 0; i < first.size(); ++i) listed += (i ? ", " : "") + first[i];
  // Tested before r.ok for the same reason as in CmdRename: the plan returned false, yet the
  // command succeeded.
  if (unchanged) {
    printf("%s has %s first already; the library was not changed.\n",
           EscapeControlBytes(path).c_str(), EscapeControlBytes(listed).c_str());
    return kExitOk;
  }
  if (!r.ok) return Fail(path, r.problem);
  MarkLibraryChanged();
  printf("Put %s first in %s; the old library is in %s.\n", EscapeControlBytes(listed).c_str(),
         EscapeControlBytes(path).c_str(), EscapeControlBytes(r.backup_path).c_str());
  return kExitOk;
}
