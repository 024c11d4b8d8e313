#include "host_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "blocklib.h"
#include "text.h"

namespace hostsim {

namespace {

// Texts are made 2.5 mm high, the common lettering height of drawings.
constexpr double kTextHeightMm = 2.5;

HostInput Point(const std::string& prompt, bool enter = false) {
  HostInput in;
  in.kind = HostInput::kPoint;
  in.prompt = prompt;
  in.enter = enter;
  if (enter) in.enter_text = "end";
  return in;
}

HostInput PointFrom(const std::string& prompt, const Pt& base) {
  HostInput in = Point(prompt);
  in.has_base = true;
  in.base = base;
  return in;
}

HostInput Number(const std::string& prompt) {
  HostInput in;
  in.kind = HostInput::kNumber;
  in.prompt = prompt;
  return in;
}

HostInput Text(const std::string& prompt, bool enter = false) {
  HostInput in;
  in.kind = HostInput::kText;
  in.prompt = prompt;
  in.enter = enter;
  if (enter) in.enter_text = "end";
  return in;
}

HostInput Entity_(const std::string& prompt, bool enter = false) {
  HostInput in;
  in.kind = HostInput::kEntity;
  in.prompt = prompt;
  in.enter = enter;
  if (enter) in.enter_text = "end";
  return in;
}

// An entity answer that must be a text of the drawing.
HostInput TextEntity(HostContext& c, const std::string& prompt) {
  HostInput in = Entity_(prompt);
  in.check = [&c](const HostValue& v) -> std::string {
    const Entity* e = c.drawing.Find(v.entity);
    if (e != nullptr && e->kind != EntityKind::kText)
      return "entity " + std::to_string(v.entity) + " is a " + KindName(e->kind) + ", not a text";
    return "";
  };
  return in;
}

// ---------------------------------------------------------------- drafting basics

// LINE: points until Enter; a line between each two successive points.
class LineCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override {
    if (points_.empty()) return Point("First point:", true);
    HostInput in = Point("Next point:", true);
    in.has_base = true;
    in.base = points_.back();
    return in;
  }
  void Take(const HostValue& v) override {
    if (v.kind == HostValue::kEnter) return End();
    if (!points_.empty()) {
      Entity& e = c_.Make(name(), EntityKind::kLine);
      e.points = {points_.back(), v.point};
      c_.Made(name(), e);
    }
    points_.push_back(v.point);
  }

 private:
  std::vector<Pt> points_;
};

// TEXT: the text, then its insertion point (the start of its base line).
class TextCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override { return has_text_ ? Point("Insertion point:") : Text("Text:"); }
  void Take(const HostValue& v) override {
    if (!has_text_) {
      text_ = v.text;
      has_text_ = true;
      return;
    }
    Entity& e = c_.Make(name(), EntityKind::kText);
    e.points = {v.point};
    e.text = text_;
    e.height = c_.TextHeight();
    c_.Made(name(), e);
    End();
  }

 private:
  bool has_text_ = false;
  std::string text_;
};

// ERASE: entities until Enter, each erased when it is chosen.
class EraseCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override { return Entity_("Select entity to erase:", true); }
  void Take(const HostValue& v) override {
    if (v.kind == HostValue::kEnter) return End();
    c_.drawing.Erase(v.entity);
    c_.journal.Note(name() + ": entity " + std::to_string(v.entity) + " erased");
  }
};

// MOVE: entities until Enter, then the base point and the second point.
class MoveCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override {
    if (!chosen_) return Entity_("Select entity to move:", true);
    if (!has_base_) return Point("Base point:");
    return PointFrom("Second point:", base_);
  }
  void Take(const HostValue& v) override {
    if (!chosen_) {
      if (v.kind != HostValue::kEnter) {
        if (std::find(ids_.begin(), ids_.end(), v.entity) == ids_.end()) ids_.push_back(v.entity);
        return;
      }
      chosen_ = true;
      if (ids_.empty()) {
        c_.journal.Note(name() + ": nothing chosen, nothing moved");
        End();
      }
      return;
    }
    if (!has_base_) {
      base_ = v.point;
      has_base_ = true;
      return;
    }
    const double dx = v.point[0] - base_[0], dy = v.point[1] - base_[1];
    for (int id : ids_) {
      // An entity erased since it was chosen (by a script that ran meanwhile) is skipped.
      Entity* e = c_.drawing.Find(id);
      if (e == nullptr || !e->in_drawing) continue;
      e->Move(dx, dy);
      c_.drawing.Touched(id);
    }
    c_.journal.Note(name() + ": " + std::to_string(ids_.size()) + " entities moved",
                    {{"by", JsonPoint(Pt{dx, dy, 0}.data())}});
    End();
  }

 private:
  std::vector<int> ids_;
  bool chosen_ = false, has_base_ = false;
  Pt base_{};
};

// The colour numbers that COLOR takes by name, and the numbers 0 to 256.
int ColorByName(const std::string& word) {
  static const std::map<std::string, int> kNames = {
      {"BYBLOCK", 0}, {"RED", 1},     {"YELLOW", 2},  {"GREEN", 3},   {"CYAN", 4},
      {"BLUE", 5},    {"MAGENTA", 6}, {"WHITE", 7},   {"BYLAYER", 256}};
  const std::string u = Upper(word);
  auto it = kNames.find(u);
  if (it != kNames.end()) return it->second;
  char* end = nullptr;
  const long n = strtol(u.c_str(), &end, 10);
  if (!u.empty() && *end == '\0' && n >= 0 && n <= 256) return (int)n;
  return -1;
}

// COLOR: a colour name or number; new entities take that colour.
class ColorCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override {
    HostInput in = Text("New colour (name or number):");
    in.check = [](const HostValue& v) -> std::string {
      return ColorByName(v.text) < 0 ? "no colour \"" + v.text + "\"" : "";
    };
    return in;
  }
  void Take(const HostValue& v) override {
    const int c = ColorByName(v.text);
    c_.settings.set_color(c);
    c_.journal.Note(name() + ": new entities take colour " + std::to_string(c));
    End();
  }
};

// TRACE: the width, then points until Enter; a trace between each two successive points.
class TraceCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override {
    if (!has_width_) return Number("Trace width:");
    return Point(points_.empty() ? "Start point:" : "Next point:", true);
  }
  void Take(const HostValue& v) override {
    if (!has_width_) {
      width_ = v.number;
      has_width_ = true;
      return;
    }
    if (v.kind == HostValue::kEnter) return End();
    if (!points_.empty()) {
      Entity& e = c_.Make(name(), EntityKind::kTrace);
      e.points = {points_.back(), v.point};
      e.width = width_;
      c_.Made(name(), e);
    }
    points_.push_back(v.point);
  }

 private:
  bool has_width_ = false;
  double width_ = 0;
  std::vector<Pt> points_;
};

// ---------------------------------------------------------------- boxed texts

// The margin between a text and its box: half the text height.
double Margin(const Entity& text) { return text.height / 2; }

// The rectangle around a text, its margin outside the text's box, in the text's direction:
// bottom left, bottom right, top right, top left.
std::array<Pt, 4> BoxAround(const Entity& text) {
  const std::array<Pt, 4> b = TextBox(text);
  const double m = Margin(text);
  const double c = std::cos(text.angle), s = std::sin(text.angle);
  const double along[4] = {-m, m, m, -m}, across[4] = {-m, -m, m, m};
  std::array<Pt, 4> r;
  for (int i = 0; i < 4; ++i)
    r[i] = Pt{b[i][0] + along[i] * c - across[i] * s, b[i][1] + along[i] * s + across[i] * c, b[i][2]};
  return r;
}

// Four lines along the corners, made by command; their entities are appended to made.
void Rectangle(HostContext& c, const std::string& command, const std::array<Pt, 4>& corners,
               std::vector<Entity>* made) {
  for (int i = 0; i < 4; ++i) {
    Entity& e = c.Make(command, EntityKind::kLine);
    e.points = {corners[i], corners[(i + 1) % 4]};
    c.Made(command, e);
    made->push_back(e);
  }
}

// Texts of the current height, left-aligned, one under the other from the top-left corner of
// their box, and one rectangle around them all; remembered as the last boxed text.
void BoxedLines(HostContext& c, const std::string& command, const std::vector<std::string>& lines, const Pt& corner) {
  const double h = c.TextHeight(), m = h / 2, pitch = 1.6 * h;
  std::vector<Entity> made;
  double width = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    Entity& e = c.Make(command, EntityKind::kText);
    e.points = {Pt{corner[0] + m, corner[1] - m - h - (double)i * pitch, corner[2]}};
    e.text = lines[i];
    e.height = h;
    c.Made(command, e);
    made.push_back(e);
    const std::array<Pt, 4> b = TextBox(e);
    width = std::max(width, b[1][0] - b[0][0]);
  }
  const double bottom = corner[1] - 2 * m - h - (double)(lines.size() - 1) * pitch;
  const double right = corner[0] + width + 2 * m;
  Rectangle(c, command,
            {Pt{corner[0], bottom, corner[2]}, Pt{right, bottom, corner[2]}, Pt{right, corner[1], corner[2]},
             corner},
            &made);
  c.boxed = made;
  c.boxed_corner = corner;
}

// BTEXT: the text, then the top-left corner of its box.
class BoxedTextCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override { return has_text_ ? Point("Top-left corner of the box:") : Text("Text:"); }
  void Take(const HostValue& v) override {
    if (!has_text_) {
      text_ = v.text;
      has_text_ = true;
      return;
    }
    BoxedLines(c_, name(), {text_}, v.point);
    End();
  }

 private:
  bool has_text_ = false;
  std::string text_;
};

// BMTEXT: lines of text until an empty one (or Enter), then the top-left corner of the box.
class BoxedLinesCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override {
    if (!lines_done_) return Text("Line " + std::to_string(lines_.size() + 1) + " (empty to end):", true);
    return Point("Top-left corner of the box:");
  }
  void Take(const HostValue& v) override {
    if (!lines_done_) {
      if (v.kind == HostValue::kText && !v.text.empty()) {
        lines_.push_back(v.text);
        return;
      }
      lines_done_ = true;
      if (lines_.empty()) {
        c_.journal.Note(name() + ": no lines, nothing made");
        End();
      }
      return;
    }
    BoxedLines(c_, name(), lines_, v.point);
    End();
  }

 private:
  std::vector<std::string> lines_;
  bool lines_done_ = false;
};

// TXTBOX: an existing text; a rectangle around it, in the text's direction.
class TextBoxCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override { return TextEntity(c_, "Select text to frame:"); }
  void Take(const HostValue& v) override {
    const Entity text = *c_.drawing.Find(v.entity);
    std::vector<Entity> made{text};
    const std::array<Pt, 4> box = BoxAround(text);
    Rectangle(c_, name(), box, &made);
    c_.boxed = made;
    c_.boxed_corner = box[3];
    End();
  }
};

// PASTEBOXEDTEXT: a copy of the last boxed text, its top-left corner at the point given.
class PasteBoxedCommand : public HostCommand {
 public:
  PasteBoxedCommand(HostContext& c, std::string name) : HostCommand(c, std::move(name)) {
    if (c_.boxed.empty()) {
      Warn("there is no boxed text to paste yet (BTEXT, BMTEXT or TXTBOX make one)");
      End();
    }
  }
  HostInput Ask() const override { return Point("Top-left corner of the copy:"); }
  void Take(const HostValue& v) override {
    const double dx = v.point[0] - c_.boxed_corner[0], dy = v.point[1] - c_.boxed_corner[1];
    for (const Entity& original : c_.boxed) {
      Entity& e = c_.Make(name(), original.kind);
      const int id = e.id;
      e = original;
      e.id = id;
      e.in_drawing = true;
      e.Move(dx, dy);
      c_.Made(name(), e);
    }
    End();
  }
};

// TXTCHG: an existing text, then its new text (Enter keeps it).
class TextChangeCommand : public HostCommand {
 public:
  TextChangeCommand(HostContext& c, std::string name, bool execute = false)
      : HostCommand(c, std::move(name)), execute_(execute) {}
  HostInput Ask() const override {
    if (id_ == 0) return TextEntity(c_, "Select text to change:");
    HostInput in = Text("New text:", true);
    in.enter_text = old_;
    return in;
  }
  void Take(const HostValue& v) override {
    if (id_ == 0) {
      id_ = v.entity;
      old_ = c_.drawing.Find(id_)->text;
      return;
    }
    Entity* e = c_.drawing.Find(id_);
    if (e != nullptr && v.kind == HostValue::kText) {
      e->text = v.text;
      c_.drawing.Touched(id_);
      c_.journal.Note(name() + ": text changed", {{"entity", EntityJson(*e)}});
    }
    if (execute_ && e != nullptr && c_.execute) c_.execute(e->text);
    End();
  }

 private:
  bool execute_;
  int id_ = 0;
  std::string old_;
};

// TXTEXEC: an existing text, whose content is run as a command line.
class TextExecCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override { return TextEntity(c_, "Select text to run:"); }
  void Take(const HostValue& v) override {
    if (c_.execute) c_.execute(c_.drawing.Find(v.entity)->text);
    End();
  }
};

template <typename T>
std::unique_ptr<HostCommand> New(HostContext& c, const char* name) {
  return std::make_unique<T>(c, name);
}

}  // namespace

double HostContext::TextHeight() const { return kTextHeightMm * units_per_mm; }

Entity& HostContext::Make(const std::string&, EntityKind kind) { return settings.Make(kind, true); }

void HostContext::Made(const std::string& command, const Entity& e) {
  journal.Note(command + ": entity made", {{"entity", EntityJson(e)}});
}

const std::vector<HostCommandSpec>& HostCommandTable() {
  static const std::vector<HostCommandSpec> kTable = {
      {"LINE", "points until Enter", "a line between each two successive points",
       [](HostContext& c) { return New<LineCommand>(c, "LINE"); }},
      {"TEXT", "the text; the insertion point", "a text 2.5 mm high",
       [](HostContext& c) { return New<TextCommand>(c, "TEXT"); }},
      {"ERASE", "entities until Enter", "erases each entity chosen",
       [](HostContext& c) { return New<EraseCommand>(c, "ERASE"); }},
      {"MOVE", "entities until Enter; base point; second point", "moves the entities by base to second point",
       [](HostContext& c) { return New<MoveCommand>(c, "MOVE"); }},
      {"COLOR", "a colour name or number", "the colour of new entities",
       [](HostContext& c) { return New<ColorCommand>(c, "COLOR"); }},
      {"TRACE", "the width; points until Enter", "a trace between each two successive points",
       [](HostContext& c) { return New<TraceCommand>(c, "TRACE"); }},
      {"BTEXT", "the text; the top-left corner of the box", "the text in a rectangle",
       [](HostContext& c) { return New<BoxedTextCommand>(c, "BTEXT"); }},
      {"BMTEXT", "lines of text until an empty one; the top-left corner of the box",
       "the lines top to bottom in one rectangle", [](HostContext& c) { return New<BoxedLinesCommand>(c, "BMTEXT"); }},
      {"TXTBOX", "a text", "a rectangle around the text",
       [](HostContext& c) { return New<TextBoxCommand>(c, "TXTBOX"); }},
      {"PASTEBOXEDTEXT", "the top-left corner of the copy", "a copy of the last boxed text",
       [](HostContext& c) { return New<PasteBoxedCommand>(c, "PASTEBOXEDTEXT"); }},
      {"TXTCHG", "a text; its new text (Enter keeps it)", "the text changed",
       [](HostContext& c) { return New<TextChangeCommand>(c, "TXTCHG"); }},
      {"TXTCHGEXEC", "a text; its new text (Enter keeps it)", "the text changed, then run as a command line",
       [](HostContext& c) -> std::unique_ptr<HostCommand> {
         return std::make_unique<TextChangeCommand>(c, "TXTCHGEXEC", true);
       }},
      {"TXTEXEC", "a text", "runs the text as a command line",
       [](HostContext& c) { return New<TextExecCommand>(c, "TXTEXEC"); }},
      {"BLOCKLIB", "BROWSE; the library; the block; the insertion point; the scale (Enter: 1); the "
       "rotation in degrees (Enter: 0)", "a reference to the block, defined once in the drawing",
       [](HostContext& c) { return NewBlockLibCommand(c, "BLOCKLIB"); }},
  };
  return kTable;
}

const HostCommandSpec* FindHostCommand(const std::string& name) {
  for (const HostCommandSpec& s : HostCommandTable())
    if (SameIgnoringCase(s.name, name)) return &s;
  return nullptr;
}

}  // namespace hostsim
