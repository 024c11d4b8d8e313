// The JSON drawing read back: every entity checked for the fields its kind needs, so that a
// damaged or hand-edited file is refused with the place of its fault rather than drawn wrong.
#include <cmath>

#include "reader.h"

namespace drawingfile {

namespace {

// Turns the bytes of a drawing into a DrawingData, or into one message that says where the fault
// is. ParseDrawing picks the format by the first significant byte, and ParseJsonDrawing parses the
// JSON and then walks it, blocks first and the drawing's own entities after. The helpers carry a
// "where" text down to each field and throw JsonError at the first fault, which ParseJsonDrawing
// turns into its error text and false. Block references are gathered during the walk and checked
// once all blocks are known; the checks on nesting and coordinates follow.
struct JsonError {
  std::string text;
};

// Being noreturn, it lets callers use a value straight after their check. A message reads like:
// block "A" entity 2: "radius" is negative.
[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw JsonError{where + ": " + what}; }

// The line and column of a byte of the text, for a message.
std::string Position(std::string_view text, size_t byte) {
  // Clamping lets an error at or past the end of the text point just after its last byte.
  byte = std::min(byte, text.size());
  size_t line = 1, column = 1;
  for (size_t i = 0; i < byte; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

double Number(const Json& j, const std::string& where, const char* key) {
  if (!j.is_number()) Fail(where, std::string("\"") + key + "\" is not a number");
  const double v = j.get<double>();
  if (!std::isfinite(v)) Fail(where, std::string("\"") + key + "\" is not a finite number");
  return v;
}

// A field the kind needs; or, when fallback is given, one that may be left out.
double NumberField(const Json& e, const std::string& where, const char* key, std::optional<double> fallback = {}) {
  const auto it = e.find(key);
  if (it == e.end()) {
    // The fallback stands in for a missing field only; a field that is present with the wrong type
    // is still refused.
    if (fallback) return *fallback;
    Fail(where, std::string("it has no \"") + key + "\"");
  }
  return Number(*it, where, key);
}

int IntField(const Json& e, const std::string& where, const char* key, int fallback) {
  const auto it = e.find(key);
  if (it == e.end()) return fallback;
  // A number written 7.0 is refused too, because the parser keeps it as floating point.
  if (!it->is_number_integer() || it->get<long long>() < -32768 || it->get<long long>() > 32767)
    Fail(where, std::string("\"") + key + "\" is not a whole number from -32768 to 32767");
  return it->get<int>();
}

// A missing field and one of another type get the same message; an empty text is accepted.
std::string TextField(const Json& e, const std::string& where, const char* key) {
  const auto it = e.find(key);
  if (it == e.end() || !it->is_string()) Fail(where, std::string("\"") + key + "\" is not a text");
  return it->get<std::string>();
}

bool BoolField(const Json& e, const std::string& where, const char* key) {
  const auto it = e.find(key);
  if (it == e.end()) return false;
  // Numbers and texts are not converted: 0 or "false" is refused, and only a missing field counts
  // as false.
  if (!it->is_boolean()) Fail(where, std::string("\"") + key + "\" is not true or false");
  return it->get<bool>();
}

Pt Point(const Json& j, const std::string& where) {
  if (!j.is_array() || j.size() < 2 || j.size() > 3) Fail(where, "a point is not [x, y] or [x, y, z]");
  // z stays 0 when only two numbers are given, so [3, 4] becomes (3, 4, 0).
  Pt p{0, 0, 0};
  for (size_t i = 0; i < j.size(); ++i) p[i] = Number(j[i], where, "points");
  return p;
}

Entity ReadEntity(const Json& j, const std::string& where, std::vector<std::pair<std::string, std::string>>* inserts) {
  if (!j.is_object()) Fail(where, "it is not an object");
  const std::string type = TextField(j, where, "type");
  const std::optional<EntityKind> kind = KindOfName(type);
  if (!kind) Fail(where, "\"" + type + "\" is no kind of entity");
  Entity e;
  e.kind = *kind;
  e.color = IntField(j, where, "color", 7);
  e.layer = IntField(j, where, "layer", 0);
  const auto points = j.find("points");
  if (points == j.end() || !points->is_array()) Fail(where, "it has no \"points\"");
  for (const Json& p : *points) e.points.push_back(Point(p, where));
  // The exact number of points the kind must have. One suits texts, pies, arcs, circles and
  // inserts; the other kinds change it below, and 0 switches the exact check off.
  size_t wanted = 1;
  switch (e.kind) {
    case EntityKind::kLine:
    case EntityKind::kTrace:
      wanted = 2;
      e.width = e.kind == EntityKind::kTrace ? NumberField(j, where, "width") : 0;
      break;
    case EntityKind::kSolid:
      wanted = 3;
      break;
    case EntityKind::kText:
      e.text = TextField(j, where, "text");
      e.height = NumberField(j, where, "height");
      e.centred = BoolField(j, where, "centred");
      e.angle = NumberField(j, where, "angle", 0.0);
      e.width_factor = NumberField(j, where, "width_factor", 1.0);
      break;
    case EntityKind::kPie:
    case EntityKind::kArc:
      e.start = NumberField(j, where, "start");
      e.end = NumberField(j, where, "end");
      // Pies and arcs need a radius as circles do, so they share its check. A radius of 0 passes.
      [[fallthrough]];
    case EntityKind::kCircle:
      e.radius = NumberField(j, where, "radius");
      if (e.radius < 0) Fail(where, "\"radius\" is negative");
      break;
    case EntityKind::kPolyline:
      // A polyline may have any number of points from one up, so it makes its own check here.
      wanted = 0;
      if (e.points.empty()) Fail(where, "a polyline has at least one point");
      e.width = NumberField(j, where, "width", 0.0);
      // Without an end width the polyline keeps its start width and does not taper; this must come
      // after width is read.
      e.end_width = NumberField(j, where, "end_width", e.width);
      e.closed = BoolField(j, where, "closed");
      break;
    case EntityKind::kInsert:
      e.block = TextField(j, where, "block");
      e.scale = NumberField(j, where, "scale", 1.0);
      e.angle = NumberField(j, where, "angle", 0.0);
      // The block may be defined later in the file, or be the one now being read, so the name is
      // kept with its place and looked up after everything is read.
      inserts->emplace_back(e.block, where);
      break;
  }
  if (wanted != 0 && e.points.size() != wanted)
    Fail(where, "a " + type + " has " + std::to_string(wanted) + (wanted == 1 ? " point" : " points") + ", not " +
                    std::to_string(e.points.size()));
  return e;
}

std::vector<Entity> ReadEntities(const Json& list, const std::string& where,
                                 std::vector<std::pair<std::string, std::string>>* inserts) {
  if (!list.is_array()) Fail(where, "\"entities\" is not a list");
  std::vector<Entity> out;
  for (const Json& j : list) {
    // Numbers count from 1 in each list, and the place in a message matches the id: the third
    // entry is "entity 3" and gets id 3.
    Entity e = ReadEntity(j, where + " entity " + std::to_string(out.size() + 1), inserts);
    e.id = (int)out.size() + 1;
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

bool ParseJsonDrawing(std::string_view text, DrawingData* out, std::string* error) {
  Json doc;
  try {
    doc = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    // nlohmann's message starts with its own error code; the position is said here instead.
    std::string what = e.what();
    const size_t colon = what.rfind(": ");
    *error = Position(text, e.byte == 0 ? 0 : e.byte - 1) + ": not a JSON drawing: " +
             (colon == std::string::npos ? what : what.substr(colon + 2));
    return false;
  } catch (const Json::exception& e) {
    // A number too large for a double (1e5789) is no syntax error: nlohmann says out_of_range,
    // with the number but without its place.
    const std::string what = e.what();
    const size_t bracket = what.find("] ");
    *error = "not a JSON drawing: " + (bracket == std::string::npos ? what : what.substr(bracket + 2));
    return false;
  }
  try {
    if (!doc.is_object() || !doc.contains("entities")) Fail("the drawing", "it has no \"entities\"");
    // Filled locally and moved to *out only at the end, so a refused drawing leaves *out as it
    // was.
    DrawingData data;
    std::vector<std::pair<std::string, std::string>> inserts;
    if (const auto blocks = doc.find("blocks"); blocks != doc.end()) {
      if (!blocks->is_object()) Fail("the drawing", "\"blocks\" is not an object");
      for (const auto& [name, block] : blocks->items()) {
        const std::string where = "block \"" + name + "\"";
        if (name.empty()) Fail("the drawing", "a block has an empty name");
        if (!block.is_object() || !block.contains("entities")) Fail(where, "it has no \"entities\"");
        BlockDef def;
        if (const auto base = block.find("base"); base != block.end()) def.base = Point(*base, where);
        def.entities = ReadEntities(block["entities"], where, &inserts);
        data.blocks[name] = std::move(def);
      }
    }
    data.entities = ReadEntities(doc["entities"], "the drawing's", &inserts);
    for (const auto& [block, where] : inserts)
      if (!data.blocks.count(block)) Fail(where, "it draws the block \"" + block + "\", which the drawing does not define");
    std::string block;
    // Runs once every insert is known to name a defined block; it hands back the block at fault,
    // which becomes the place in the message.
    const std::string problem = BlockProblem(data.blocks, data.entities, &block);
    if (!problem.empty()) Fail("block \"" + block + "\"", problem);
    if (const std::string beyond = CoordinateProblem(data.blocks, data.entities); !beyond.empty())
      throw JsonError{beyond};
    // A drawing without "complete" counts as complete. An incomplete one is still accepted, with a
    // warning.
    if (doc.value("complete", true) == false)
      data.warnings.push_back("the drawing is of a run that ended on an error: " +
                              (doc.contains("error") && doc["error"].is_string() ? doc["error"].get<std::string>()
                                                                                 : std::string("(no error given)")));
    *out = std::move(data);
    return true;
  } catch (const JsonError& e) {
    *error = e.text;
    return false;
  } catch (const Json::exception& e) {
    *error = std::string("not a JSON drawing: ") + e.what();
    return false;
  }
}

bool ParseDrawing(std::string_view bytes, DrawingData* out, std::string* error) {
  size_t i = bytes.find_first_not_of(" \t\r\n");
  // A UTF-8 byte order mark is no white space, so the search starts again behind it; a file
  // holding nothing else is then reported as empty.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") i = bytes.find_first_not_of(" \t\r\n", 3);
  if (i == std::string_view::npos) {
    *error = "it is empty: no drawing";
    return false;
  }
  // Only an opening brace means JSON; anything else, even a JSON list, goes to the DXF reader.
  if (bytes[i] == '{') return ParseJsonDrawing(bytes, out, error);
  return ParseDxf(bytes, out, error);
}

}  // namespace drawingfile
