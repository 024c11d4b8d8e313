#include "host_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "blocklib.h"
#include "text.h"
#include "utf8.h"

namespace hostsim {

namespace {

// Texts are made 2.5 mm high, the common lettering height of drawings.
constexpr double kTextHeightMm = 2.5;

// An input of that kind; with enter, Enter ends the list it belongs to.
HostInput Input(HostInput::Kind kind, const std::string& prompt, bool enter = false) {
  HostInput in;
  in.kind = kind;
  in.prompt = prompt;
  in.enter = enter;
  if (enter) in.enter_text = "end";
  return in;
}

HostInput Point(const std::string& prompt, bool enter = false) { return Input(HostInput::kPoint, prompt, enter); }
HostInput Number(const std::string& prompt) { return Input(HostInput::kNumber, prompt); }
HostInput Text(const std::string& prompt, bool enter = false) { return Input(HostInput::kText, prompt, enter); }
HostInput Entity_(const std::string& prompt, bool enter = false) { return Input(HostInput::kEntity, prompt, enter); }

HostInput PointFrom(const std::string& prompt, const Pt& base, bool enter = false) {
  HostInput in = Point(prompt, enter);
  in.has_base = true;
  in.base = base;
  return in;
}

// The next point of a list that Enter ends, the cursor showing what it would make.
HostInput NextPoint(const Pt& last, std::function<void(const Pt&)> drag) {
  HostInput in = PointFrom("Next point:", last, true);
  in.drag = std::move(drag);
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

// LINE and TRACE: points until Enter, a line or a trace between each two successive points;
// TRACE asks for the width first.
class SegmentsCommand : public HostCommand {
 public:
  SegmentsCommand(HostContext& c, std::string name, EntityKind kind)
      : HostCommand(c, std::move(name)), kind_(kind), has_width_(kind != EntityKind::kTrace) {}
  HostInput Ask() const override {
    if (!has_width_) return Number("Trace width:");
    if (points_.empty()) return Point(kind_ == EntityKind::kTrace ? "Start point:" : "First point:", true);
    return NextPoint(points_.back(), [this](const Pt& cursor) { c_.Show(Segment(cursor)); });
  }
  void Take(const HostValue& v) override {
    if (!has_width_) {
      width_ = v.number;
      has_width_ = true;
      return;
    }
    if (v.kind == HostValue::kEnter) return End();
    if (!points_.empty()) c_.Enter(name(), Segment(v.point));
    points_.push_back(v.point);
  }

 private:
  Entity Segment(const Pt& to) const {
    Entity e = c_.Draft(kind_);
    e.points = {points_.back(), to};
    e.width = width_;
    return e;
  }
  EntityKind kind_;
  bool has_width_;
  double width_ = 0;
  std::vector<Pt> points_;
};

// TEXT: the text, then its insertion point (the start of its base line).
class TextCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override {
    if (!has_text_) return Text("Text:");
    HostInput in = Point("Insertion point:");
    in.drag = [this](const Pt& cursor) { c_.Show(At(cursor)); };
    return in;
  }
  void Take(const HostValue& v) override {
    if (!has_text_) {
      text_ = v.text;
      has_text_ = true;
      return;
    }
    c_.Enter(name(), At(v.point));
    End();
  }

 private:
  Entity At(const Pt& p) const {
    Entity e = c_.Draft(EntityKind::kText);
    e.points = {p};
    e.text = text_;
    e.height = c_.TextHeight();
    return e;
  }
  bool has_text_ = false;
  std::string text_;
};

// ERASE: entities until Enter, which erases them; a cancel erases nothing.
class EraseCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override { return Entity_("Select entity to erase:", true); }
  void Take(const HostValue& v) override {
    if (v.kind != HostValue::kEnter) {
      if (std::find(ids_.begin(), ids_.end(), v.entity) == ids_.end()) ids_.push_back(v.entity);
      return;
    }
    // An entity erased since it was chosen (by a script that ran meanwhile) is skipped.
    for (int id : ids_)
      if (c_.drawing.Erase(id)) c_.journal.Note(name() + ": entity " + std::to_string(id) + " erased");
    End();
  }

 private:
  std::vector<int> ids_;
};

// MOVE: entities until Enter, then the base point and the second point.
class MoveCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override {
    if (!chosen_) return Entity_("Select entity to move:", true);
    if (!has_base_) return Point("Base point:");
    HostInput in = PointFrom("Second point:", base_);
    // The chosen entities follow the cursor.
    in.drag = [this](const Pt& cursor) {
      for (int id : ids_) {
        const Entity* e = c_.drawing.Find(id);
        if (e == nullptr || !e->in_drawing) continue;
        Entity moved = *e;
        moved.Move(cursor[0] - base_[0], cursor[1] - base_[1]);
        c_.Show(moved);
      }
    };
    return in;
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
    // An entity erased since it was chosen (by a script that ran meanwhile) is skipped.
    for (int id : ids_) {
      std::string problem;
      if (!c_.drawing.Move(id, dx, dy, &problem) && !problem.empty())
        Warn("entity " + std::to_string(id) + " " + problem + "; not moved");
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

// A number that must be above zero, or at least zero.
HostInput Positive(const std::string& prompt, bool zero_too) {
  HostInput in = Number(prompt);
  in.check = [zero_too](const HostValue& v) -> std::string {
    if (zero_too ? v.number >= 0 : v.number > 0) return "";
    return std::string("it must be ") + (zero_too ? "0 or more" : "more than 0");
  };
  return in;
}

// CIRCLE: the centre, then the radius.
class CircleCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override { return has_centre_ ? Positive("Radius:", false) : Point("Centre point:"); }
  void Take(const HostValue& v) override {
    if (!has_centre_) {
      centre_ = v.point;
      has_centre_ = true;
      return;
    }
    Entity e = c_.Draft(EntityKind::kCircle);
    e.points = {centre_};
    e.radius = v.number;
    c_.Enter(name(), e);
    End();
  }

 private:
  bool has_centre_ = false;
  Pt centre_{};
};

// PLINEVEC: the start width, the end width, then points until Enter: one polyline whose
// width tapers from the start to the end width. A cancel keeps the points given so far.
class WidePolylineCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override {
    if (widths_ == 0) return Positive("Start width:", true);
    if (widths_ == 1) return Positive("End width:", true);
    if (points_.empty()) return Point("First point:", true);
    return NextPoint(points_.back(), [this](const Pt& cursor) {
      std::vector<Pt> points = points_;
      points.push_back(cursor);
      c_.Show(Polyline(points));
    });
  }
  void Take(const HostValue& v) override {
    if (widths_ < 2) {
      (widths_++ == 0 ? start_ : end_) = v.number;
      return;
    }
    if (v.kind != HostValue::kEnter) {
      points_.push_back(v.point);
      return;
    }
    Stop();
    End();
  }
  void Stop() override {
    if (points_.size() < 2) {
      if (widths_ == 2) c_.journal.Note(name() + ": fewer than two points, nothing made");
      return;
    }
    c_.Enter(name(), Polyline(points_));
    points_.clear();
  }

 private:
  Entity Polyline(const std::vector<Pt>& points) const {
    Entity e = c_.Draft(EntityKind::kPolyline);
    e.points = points;
    e.width = start_;
    e.end_width = end_;
    return e;
  }
  int widths_ = 0;
  double start_ = 0, end_ = 0;
  std::vector<Pt> points_;
};

// OFFSET: the keyword THROUGH, then pairs of an entity and a through point until Enter; each
// pair makes a copy of the entity through the point. An entity that cannot be offset is a
// warning, and nothing is made for it.
class OffsetCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override {
    if (!through_) {
      HostInput in;
      in.kind = HostInput::kKeyword;
      in.prompt = "Offset THROUGH:";
      in.keywords = {"THROUGH"};
      return in;
    }
    if (entity_ == 0) return Entity_("Select entity to offset:", true);
    return Point("Through point:");
  }
  void Take(const HostValue& v) override {
    if (!through_) {
      through_ = true;
      return;
    }
    if (entity_ == 0) {
      if (v.kind == HostValue::kEnter) return End();
      entity_ = v.entity;
      return;
    }
    std::string problem;
    const int made = c_.drawing.Offset(entity_, v.point, &problem);
    if (made == 0) Warn("entity " + std::to_string(entity_) + " cannot be offset: " + problem + "; nothing made");
    else c_.Made(name(), *c_.drawing.Find(made));
    entity_ = 0;
  }

 private:
  bool through_ = false;
  int entity_ = 0;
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

// LAYER: a layer number; new entities go on that layer.
class LayerCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override {
    HostInput in = Number("New layer (number):");
    in.check = [](const HostValue& v) -> std::string {
      return LayerNumber(v.number) < 0 ? "a layer is a whole number from 0 to " + std::to_string(kMaxLayer) : "";
    };
    return in;
  }
  void Take(const HostValue& v) override {
    const int layer = LayerNumber(v.number);
    c_.settings.set_layer(layer);
    c_.journal.Note(name() + ": new entities go on layer " + std::to_string(layer));
    End();
  }

 private:
  static constexpr int kMaxLayer = 32767;
  // The layer a number names, or -1.
  static int LayerNumber(double n) { return n >= 0 && n <= kMaxLayer && n == std::floor(n) ? (int)n : -1; }
};

// ---------------------------------------------------------------- boxed texts

// The pictures draw a text in a monospace font 1.2 heights high, 0.72 heights a character;
// a box measures it a little wider, so that no text touches its box.
constexpr double kCharWidth = 0.75;

double TextWidth(const Entity& text) {
  return kCharWidth * text.height * text.width_factor * (double)TextCharacterCount(text.text);
}

// The rectangle around a text, half a text height outside it, in the text's direction:
// bottom left, bottom right, top right, top left.
std::array<Pt, 4> BoxAround(const Entity& text) {
  const double m = text.height / 2, w = TextWidth(text), h = text.height;
  const double x0 = (text.centred ? -w / 2 : 0) - m, y0 = (text.centred ? -h / 2 : 0) - m;
  const double xs[4] = {x0, x0 + w + 2 * m, x0 + w + 2 * m, x0}, ys[4] = {y0, y0, y0 + h + 2 * m, y0 + h + 2 * m};
  const double c = std::cos(text.angle), s = std::sin(text.angle);
  const Pt& p = text.points[0];
  std::array<Pt, 4> r;
  for (int i = 0; i < 4; ++i) r[i] = Pt{p[0] + xs[i] * c - ys[i] * s, p[1] + xs[i] * s + ys[i] * c, p[2]};
  return r;
}

// A rectangle through the corners: one closed thin polyline, which picks, moves and offsets
// as one entity.
void AddRectangle(const HostContext& c, const std::array<Pt, 4>& corners, std::vector<Entity>* out) {
  Entity e = c.Draft(EntityKind::kPolyline);
  e.points.assign(corners.begin(), corners.end());
  e.closed = true;
  out->push_back(e);
}

// Texts of the current height, left-aligned, one under the other from the top-left corner of
// their box, and one rectangle around them all.
std::vector<Entity> BoxedLines(const HostContext& c, const std::vector<std::string>& lines, const Pt& corner) {
  const double h = c.TextHeight(), m = h / 2, pitch = 1.6 * h;
  std::vector<Entity> out;
  double width = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    Entity e = c.Draft(EntityKind::kText);
    e.points = {Pt{corner[0] + m, corner[1] - m - h - (double)i * pitch, corner[2]}};
    e.text = lines[i];
    e.height = h;
    width = std::max(width, TextWidth(e));
    out.push_back(e);
  }
  const double bottom = corner[1] - 2 * m - h - (double)(lines.size() - 1) * pitch;
  const double right = corner[0] + width + 2 * m;
  AddRectangle(c,
               {Pt{corner[0], bottom, corner[2]}, Pt{right, bottom, corner[2]}, Pt{right, corner[1], corner[2]},
                corner},
               &out);
  return out;
}

// Enters the entities of a boxed text, which becomes the last boxed text, its copies placed
// by corner.
void EnterBoxed(HostContext& c, const std::string& command, const std::vector<Entity>& entities, const Pt& corner) {
  c.boxed.clear();
  for (const Entity& e : entities) {
    const Entity* entered = e.id != 0 ? &e : c.Enter(command, e);
    if (entered) c.boxed.push_back(*entered);
  }
  c.boxed_corner = corner;
}

// A point for the top-left corner of a box, the box following the cursor.
HostInput Corner(const HostContext& c, const std::string& prompt,
                 std::function<std::vector<Entity>(const Pt&)> at) {
  HostInput in = Point(prompt);
  in.drag = [&c, at](const Pt& cursor) {
    for (const Entity& e : at(cursor)) c.Show(e);
  };
  return in;
}

// BTEXT: the text, then the top-left corner of its box.
class BoxedTextCommand : public HostCommand {
 public:
  using HostCommand::HostCommand;
  HostInput Ask() const override {
    if (!has_text_) return Text("Text:");
    return Corner(c_, "Top-left corner of the box:", [this](const Pt& p) { return BoxedLines(c_, {text_}, p); });
  }
  void Take(const HostValue& v) override {
    if (!has_text_) {
      text_ = v.text;
      has_text_ = true;
      return;
    }
    EnterBoxed(c_, name(), BoxedLines(c_, {text_}, v.point), v.point);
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
    return Corner(c_, "Top-left corner of the box:", [this](const Pt& p) { return BoxedLines(c_, lines_, p); });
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
    EnterBoxed(c_, name(), BoxedLines(c_, lines_, v.point), v.point);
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
    std::vector<Entity> boxed{text};
    const std::array<Pt, 4> box = BoxAround(text);
    AddRectangle(c_, box, &boxed);
    EnterBoxed(c_, name(), boxed, box[3]);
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
  HostInput Ask() const override {
    return Corner(c_, "Top-left corner of the copy:", [this](const Pt& p) { return Copy(p); });
  }
  void Take(const HostValue& v) override {
    for (const Entity& e : Copy(v.point)) c_.Enter(name(), e);
    End();
  }

 private:
  // The last boxed text moved so that its corner lies at p, as drafts.
  std::vector<Entity> Copy(const Pt& p) const {
    std::vector<Entity> copy = c_.boxed;
    for (Entity& e : copy) {
      e.id = 0;
      e.in_drawing = false;
      e.Move(p[0] - c_.boxed_corner[0], p[1] - c_.boxed_corner[1]);
    }
    return copy;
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

// UNDO and REDO: the last command taken back, or the one undone last put back; they ask
// nothing.
class HistoryCommand : public HostCommand {
 public:
  HistoryCommand(HostContext& c, std::string name, bool redo) : HostCommand(c, std::move(name)) {
    if (c_.history) c_.history(redo);
    else Warn("this host keeps no history of commands");
    End();
  }
  HostInput Ask() const override { return {}; }
  void Take(const HostValue&) override {}
};

template <typename T>
std::unique_ptr<HostCommand> New(HostContext& c, const char* name) {
  return std::make_unique<T>(c, name);
}

}  // namespace

double HostContext::TextHeight() const { return kTextHeightMm * units_per_mm; }

Entity HostContext::Draft(EntityKind kind) const {
  Entity e;
  e.kind = kind;
  e.color = settings.color();
  e.layer = settings.layer();
  return e;
}

Entity& HostContext::Make(const std::string&, EntityKind kind) { return settings.Make(kind, true); }

const Entity* HostContext::Enter(const std::string& command, const Entity& draft) {
  const std::string beyond = drawingfile::BeyondCoordinateLimit(draft);
  if (!beyond.empty()) {
    journal.Warn(command + ": the " + KindName(draft.kind) + " would have a number beyond the coordinate limit of 1e15 (" +
                 beyond + "); not made");
    return nullptr;
  }
  Entity& e = Make(command, draft.kind);
  const int id = e.id;
  e = draft;
  e.id = id;
  e.in_drawing = true;
  Made(command, e);
  return &e;
}

void HostContext::Made(const std::string& command, const Entity& e) {
  journal.Note(command + ": entity made", {{"entity", EntityJson(e)}});
}

const std::vector<HostCommandRow>& HostCommandTable() {
  static const std::vector<HostCommandRow> kTable = {
      {"LINE", "points until Enter", "a line between each two successive points",
       [](HostContext& c) -> std::unique_ptr<HostCommand> {
         return std::make_unique<SegmentsCommand>(c, "LINE", EntityKind::kLine);
       }},
      {"CIRCLE", "the centre; the radius", "a circle",
       [](HostContext& c) { return New<CircleCommand>(c, "CIRCLE"); }},
      {"TEXT", "the text; the insertion point", "the text, its base line starting at the point",
       [](HostContext& c) { return New<TextCommand>(c, "TEXT"); }},
      {"ERASE", "entities until Enter", "the entities chosen are erased at the Enter; a cancel erases nothing",
       [](HostContext& c) { return New<EraseCommand>(c, "ERASE"); }},
      {"MOVE", "entities until Enter; base point; second point", "the entities moved by the distance from the base to the second point; nothing chosen moves nothing",
       [](HostContext& c) { return New<MoveCommand>(c, "MOVE"); }},
      {"COLOR", "a colour name or number", "the colour of the entities made after it",
       [](HostContext& c) { return New<ColorCommand>(c, "COLOR"); }},
      {"LAYER", "a layer number (0 to 32767)", "the layer of the entities made after it",
       [](HostContext& c) { return New<LayerCommand>(c, "LAYER"); }},
      {"TRACE", "the width; points until Enter", "a trace between each two successive points",
       [](HostContext& c) -> std::unique_ptr<HostCommand> {
         return std::make_unique<SegmentsCommand>(c, "TRACE", EntityKind::kTrace);
       }},
      {"BTEXT", "the text; the top-left corner of the box", "the text in a rectangle: a class box with its name",
       [](HostContext& c) { return New<BoxedTextCommand>(c, "BTEXT"); }},
      {"BMTEXT", "lines of text until an empty one; the top-left corner of the box",
       "the lines top to bottom in one rectangle: a class box with its attributes; no line makes nothing", [](HostContext& c) { return New<BoxedLinesCommand>(c, "BMTEXT"); }},
      {"TXTBOX", "a text", "a rectangle around the text, turned with it",
       [](HostContext& c) { return New<TextBoxCommand>(c, "TXTBOX"); }},
      {"PASTEBOXEDTEXT", "the top-left corner of the copy", "a copy of the last boxed text (of BTEXT, BMTEXT or TXTBOX in this run) with its box, moved so that "
       "its top-left corner lies at the point; before any, a warning and nothing",
       [](HostContext& c) { return New<PasteBoxedCommand>(c, "PASTEBOXEDTEXT"); }},
      {"TXTCHG", "a text; its new text (Enter keeps it)", "the text changed in place",
       [](HostContext& c) { return New<TextChangeCommand>(c, "TXTCHG"); }},
      {"TXTCHGEXEC", "a text; its new text (Enter keeps it)", "the text changed, then run as a command line",
       [](HostContext& c) -> std::unique_ptr<HostCommand> {
         return std::make_unique<TextChangeCommand>(c, "TXTCHGEXEC", true);
       }},
      {"TXTEXEC", "a text", "the text run as a command line",
       [](HostContext& c) { return New<TextExecCommand>(c, "TXTEXEC"); }},
      {"PLINEVEC", "the start width; the end width; points until Enter",
       "one polyline through the points, its width tapering from the start to the end width; a cancel keeps the "
       "points given so far; fewer than two points make nothing",
       [](HostContext& c) { return New<WidePolylineCommand>(c, "PLINEVEC"); }},
      {"OFFSET", "THROUGH; pairs of an entity and a through point until Enter",
       "a copy of each line, circle, arc or polyline through its point (a parallel line, a concentric circle or "
       "arc, an offset polyline), in the original's colour and layer; an entity that cannot be offset is a warning and "
       "makes nothing",
       [](HostContext& c) { return New<OffsetCommand>(c, "OFFSET"); }},
      {"UNDO", "none", "takes back the last command that changed the drawing or the settings of new entities",
       [](HostContext& c) -> std::unique_ptr<HostCommand> { return std::make_unique<HistoryCommand>(c, "UNDO", false); }},
      {"REDO", "none", "puts back the command undone last",
       [](HostContext& c) -> std::unique_ptr<HostCommand> { return std::make_unique<HistoryCommand>(c, "REDO", true); }},
      {"BLOCKLIB", "BROWSE; the library; the block; the insertion point; the scale (Enter: 1); the "
       "rotation in degrees (Enter: 0)", "a reference to the block, defined once in the drawing",
       [](HostContext& c) { return NewBlockLibCommand(c, "BLOCKLIB"); }},
  };
  return kTable;
}

const HostCommandRow* FindHostCommand(const std::string& name) {
  for (const HostCommandRow& s : HostCommandTable())
    if (SameIgnoringCase(s.name, name)) return &s;
  return nullptr;
}

}  // namespace hostsim
