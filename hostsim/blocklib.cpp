#include "blocklib.h"

#include <unistd.h>

#include <cmath>

#include "blockdrawing.h"
#include "fileio.h"
#include "libreader.h"
#include "text.h"

namespace hostsim {

namespace {

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True when a component of the path is "..".
bool Climbs(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return false;
}

// The members of a library, each read as a drawing. False with *problem naming what failed.
bool ReadBlockLibrary(const std::string& path, std::vector<std::string>* names,
                      std::vector<BlockDrawing>* drawings, std::string* problem) {
  LibraryDirectory dir;
  if (!ReadLibraryDirectoryFile(path.c_str(), &dir, problem)) return false;
  FdGuard fd(OpenRegularFile(path, problem));
  if (fd.get() < 0) return false;
  if (dir.members.empty()) {
    *problem = "holds no blocks";
    return false;
  }
  for (const LibraryMember& m : dir.members) {
    BlockDrawing d;
    std::string why;
    bool unreadable = false;
    if (!ReadBlockDrawing(fd.get(), m, &d, &why, &unreadable)) {
      *problem = unreadable ? why : "member " + m.name + " " + why;
      return false;
    }
    if (d.entities.empty()) {
      *problem = "member " + m.name + " draws nothing";
      return false;
    }
    names->push_back(m.name);
    drawings->push_back(std::move(d));
  }
  return true;
}

// The block of a library member as the drawing holds it: its base point the member drawing's
// origin, the blocks it inserts defined beside it.
BlockDef DefinitionOf(const BlockDrawing& d) {
  BlockDef def;
  def.entities = d.entities;
  return def;
}

bool SameDefinition(const BlockDef& a, const BlockDef& b) {
  return drawingfile::BlockJson(a) == drawingfile::BlockJson(b);
}

// A number, or Enter for its default; a number that is not fine is refused with the reason.
HostInput NumberOrEnter(const std::string& prompt, const char* enter_text, bool (*fine)(double),
                        const char* reason) {
  HostInput in;
  in.kind = HostInput::kNumber;
  in.prompt = prompt;
  in.enter = true;
  in.enter_text = enter_text;
  in.check = [fine, reason](const HostValue& v) -> std::string {
    return v.kind == HostValue::kNumber && !fine(v.number) ? reason : "";
  };
  return in;
}

class BlockLibCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;

  HostInput Ask() const override {
    HostInput in;
    switch (step_) {
      case kKeyword:
        in.kind = HostInput::kKeyword;
        in.prompt = "Block library option [BROWSE]:";
        in.keywords = {"BROWSE"};
        break;
      case kPath:
        in.kind = HostInput::kText;
        in.prompt = "Block library to browse:";
        break;
      case kMember:
        in.kind = HostInput::kMember;
        in.prompt = "Block of " + asked_ + " to insert:";
        in.keywords = names_;
        in.library = library_;
        break;
      case kPoint:
        in.kind = HostInput::kPoint;
        in.prompt = "Insertion point:";
        // The block follows the cursor, at scale 1 and level, until the point is given.
        in.drag = [this](const Pt& cursor) {
          if (c_.show)
            for (const Entity& e : Drawn(cursor)) c_.show(e);
        };
        break;
      case kScale:
        in = NumberOrEnter("Scale <1>:", "1", [](double v) { return v > 0 && v < 1e9; },
                           "a scale must be above 0 and below 1e9");
        break;
      case kRotation:
        in = NumberOrEnter("Rotation angle in degrees <0>:", "0", [](double v) { return std::fabs(v) < 1e9; },
                           "the angle is out of range");
        break;
    }
    return in;
  }

  void Take(const HostValue& v) override {
    switch (step_) {
      case kKeyword:
        step_ = kPath;
        break;
      case kPath:
        Open(v.text, v.typed);
        break;
      case kMember:
        for (size_t i = 0; i < names_.size(); ++i)
          if (SameIgnoringCase(names_[i], v.text)) member_ = i;
        step_ = kPoint;
        break;
      case kPoint:
        point_ = v.point;
        step_ = kScale;
        break;
      case kScale:
        if (v.kind == HostValue::kNumber) scale_ = v.number;
        step_ = kRotation;
        break;
      case kRotation:
        Insert(v.kind == HostValue::kNumber ? v.number : 0);
        End();
        break;
    }
  }

 private:
  enum Step { kKeyword, kPath, kMember, kPoint, kScale, kRotation };

  void Open(const std::string& path, bool typed) {
    std::string problem;
    const std::string found = LocateBlockLibrary(path, c_.library_dirs, typed, &problem);
    if (found.empty()) {
      Warn("block library " + path + " " + problem + "; nothing inserted");
      return End();
    }
    if (!ReadBlockLibrary(found, &names_, &drawings_, &problem)) {
      Warn("block library " + found + " " + problem + "; nothing inserted");
      return End();
    }
    // What a member's drawing holds that the drawing model cannot is left out, and said.
    for (size_t i = 0; i < names_.size(); ++i)
      for (const std::string& w : drawings_[i].warnings) Warn("block library " + found + " member " + names_[i] + ": " + w);
    library_ = found;
    asked_ = path;
    Json members = Json::array();
    for (const std::string& n : names_) members.push_back(JsonText(n));
    c_.journal.Note(name() + ": block library opened", {{"library", JsonText(found)}, {"members", members}});
    step_ = kMember;
  }

  // The entities the chosen block draws when inserted at the point, at scale 1, level.
  std::vector<Entity> Drawn(const Pt& at) const {
    const BlockDrawing& d = drawings_[member_];
    drawingfile::BlockMap blocks = d.blocks;
    const std::string key = "\n";  // a name no block of the drawing has
    blocks[key] = DefinitionOf(d);
    Entity insert;
    insert.kind = EntityKind::kInsert;
    insert.points = {at};
    insert.block = key;
    return drawingfile::FlattenInsert(insert, blocks);
  }

  // Defines the member's block in the drawing (once: a member of the same name and drawing is
  // the same block; another drawing under that name gets a name of its own) and inserts it.
  void Insert(double degrees) {
    const BlockDrawing& d = drawings_[member_];
    BlockDef def = DefinitionOf(d);
    std::string block = names_[member_];
    for (int n = 2;; ++n) {
      const BlockDef* have = c_.drawing.FindBlock(block);
      if (have == nullptr) {
        // The blocks the member inserts come first, under their own names.
        for (const auto& [inner_name, inner] : d.blocks)
          if (c_.drawing.FindBlock(inner_name) == nullptr) c_.drawing.DefineBlock(inner_name, inner);
        c_.drawing.DefineBlock(block, def);
        break;
      }
      if (SameDefinition(*have, def)) break;
      block = names_[member_] + "-" + std::to_string(n);
    }
    Entity& e = c_.Make(name(), EntityKind::kInsert);
    e.points = {point_};
    e.block = block;
    e.scale = scale_;
    e.angle = degrees * M_PI / 180;
    c_.Made(name(), e);
  }

  Step step_ = kKeyword;
  std::string library_;  // the library's path as found
  std::string asked_;    // and as it was named
  std::vector<std::string> names_;
  std::vector<BlockDrawing> drawings_;
  size_t member_ = 0;
  Pt point_{};
  double scale_ = 1;
};

}  // namespace

std::unique_ptr<HostCommand> NewBlockLibCommand(HostContext& c, const std::string& name) {
  return std::make_unique<BlockLibCommand>(c, name);
}

std::string LocateBlockLibrary(const std::string& path, const std::vector<std::string>& dirs,
                               bool outside_allowed, std::string* problem) {
  if (path.empty()) {
    *problem = "has no name";
    return "";
  }
  const bool outside = path[0] == '/' || Climbs(path);
  if (outside && !outside_allowed) {
    *problem = "is outside the folders block libraries are looked up in (a plug-in or menu may "
               "name only a relative path without \"..\")";
    return "";
  }
  std::vector<std::string> where;
  if (path[0] == '/') {
    where = {""};
  } else {
    char cwd[4096];
    where.push_back(getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".");
    if (!outside)
      for (const std::string& d : dirs)
        if (!d.empty()) where.push_back(d);
  }
  for (const std::string& dir : where)
    for (const char* ext : {"", ".dxl"}) {
      const std::string candidate = (dir.empty() ? "" : dir + "/") + path + ext;
      if (IsFile(candidate)) return candidate;
    }
  *problem = "is neither " + path + " nor " + path + ".dxl";
  if (!outside) {
    *problem += " in the working directory";
    for (const std::string& d : dirs)
      if (!d.empty()) *problem += ", " + d;
  }
  return "";
}

}  // namespace hostsim
