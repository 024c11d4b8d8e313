// The editing commands: create, delete and replace.
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "blockdata.h"
#include "cli.h"
#include "libfile.h"
#include "libformat.h"
#include "rewrite.h"

namespace {

// The whole regular file, refused before it is read when no library could hold it.
bool ReadWholeInput(const std::string& path, std::vector<unsigned char>* bytes,
                    std::string* problem) {
  FdGuard fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    *problem = "cannot be opened: " + ErrnoText();
    return false;
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *problem = "is not a regular file";
    return false;
  }
  if (st.st_size > INT32_MAX) {
    *problem = "is larger than a library can hold";
    return false;
  }
  bytes->resize((size_t)st.st_size);
  const ssize_t n = ReadFully(fd.get(), bytes->data(), bytes->size());
  if (n != (ssize_t)bytes->size()) {
    *problem = n < 0 ? "cannot be read: " + ErrnoText() : std::string("became shorter while read");
    return false;
  }
  return true;
}

// The new member for replace: FILE as a slide, or as a drawing compressed here (or taken as it
// is when it is gzip data already), as the old member is a slide or a block.
class Replacement {
 public:
  Replacement(const std::string& file, const std::vector<unsigned char>& input)
      : file_(file), input_(input) {}

  bool Make(const std::vector<unsigned char>& old_member, std::vector<unsigned char>* out,
            std::string* why);
  // What FILE was taken as.
  const std::string& what() const { return what_; }

 private:
  const std::string& file_;
  const std::vector<unsigned char>& input_;
  std::string what_;
};

bool Replacement::Make(const std::vector<unsigned char>& old_member,
                       std::vector<unsigned char>* out, std::string* why) {
  MemberKind kind = KindOfMember(old_member);
  if (kind == MemberKind::kUnknown && HasSlideId(input_.data(), input_.size()))
    kind = MemberKind::kSlide;
  if (kind == MemberKind::kSlide) {
    Slide slide;
    std::string slide_problem;
    if (!ParseSlide(input_.data(), input_.size(), &slide, &slide_problem)) {
      *why = file_ + " is not a sound slide: " + slide_problem;
      return false;
    }
    *out = input_;
    what_ = "slide";
    return true;
  }
  if (kind == MemberKind::kUnknown) {
    *why = "the member is neither a slide nor a block, and " + file_ + " is no slide";
    return false;
  }
  std::vector<unsigned char> gz;
  uint64_t total = 0;
  std::string gz_problem;
  if (input_.size() >= 2 && input_[0] == 0x1F && input_[1] == 0x8B) {
    if (!InflateGzip(input_.data(), input_.size(), nullptr, &total, &gz_problem)) {
      *why = file_ + " holds damaged gzip data: " + gz_problem;
      return false;
    }
    gz = input_;
    what_ = "compressed drawing";
  } else {
    if (!DeflateGzip(input_.data(), input_.size(), BaseName(file_), &gz, &gz_problem)) {
      *why = file_ + " cannot be compressed: " + gz_problem;
      return false;
    }
    what_ = "drawing";
  }
  *out = MakeBlockMember(gz);
  return true;
}

}  // namespace

int CmdCreate(const CommandLine& line) {
  const std::string& path = line.args[0];
  const std::string exists = "exists already; slbtool create makes only new libraries";
  // Nothing that is there is written: not a file, a device, a directory or a link, dangling or
  // not. A file made meanwhile is not replaced either: the new one is renamed into place only
  // where no file is.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return Fail(path, exists);
  unsigned char image[kEmptyLibrarySize];
  EncodeEmptyLibrary(image);
  OutputFile out;
  OutputFile::Options options;
  options.replace_existing = false;
  std::string problem;
  // A library, unlike a picture, is never written to standard output: "-" is a file name here.
  if (!out.Open(path == "-" ? "./-" : path, options, &problem))
    return Fail(path, out.refusal() == OutputFile::kExists ? exists : "cannot be created: " + problem);
  if (!out.Write(image, sizeof image, &problem) || !out.Commit(&problem))
    return Fail(path, out.refusal() == OutputFile::kExists ? exists
                                                           : problem + "; nothing was left behind");
  printf("Created the empty library %s (%d bytes).\n", path.c_str(), kEmptyLibrarySize);
  return kExitOk;
}

int CmdDelete(const CommandLine& line) {
  const std::vector<std::string>& args = line.args;
  const RewriteResult r = RewriteLibrary(args[0].c_str(), args[1], nullptr);
  if (!r.ok) return Fail(args[0], r.problem);
  printf("Deleted %s from %s; the old library is in %s.\n", r.member_name.c_str(),
         args[0].c_str(), r.backup_path.c_str());
  return kExitOk;
}

int CmdReplace(const CommandLine& line) {
  const std::vector<std::string>& args = line.args;
  const std::string& file = args[2];
  std::vector<unsigned char> input;
  std::string problem;
  if (!ReadWholeInput(file, &input, &problem)) return Fail(file, problem);
  Replacement replacement(file, input);
  const RewriteResult r = RewriteLibrary(
      args[0].c_str(), args[1],
      [&](const std::vector<unsigned char>& old_member, std::vector<unsigned char>* out,
          std::string* why) { return replacement.Make(old_member, out, why); });
  if (!r.ok) return Fail(args[0], r.problem);
  printf("Replaced %s in %s with the %s %s; the old library is in %s.\n", r.member_name.c_str(),
         args[0].c_str(), replacement.what().c_str(), file.c_str(), r.backup_path.c_str());
  return kExitOk;
}
