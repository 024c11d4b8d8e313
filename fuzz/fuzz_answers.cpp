// Fuzz target: hostsim's answers parser on arbitrary text. Besides crashes, hangs and leaks, it
// checks the result against a plain model of the file: one answer for each line that is not
// empty and not a comment, in order and with its line number; a string answer is the rest of
// its line as written; numbers are finite and within the coordinate limit, and so is a
// relative or polar point resolved (or it is refused); a refusal names the line of the first
// answer that was not taken.
#include <array>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "answers.h"
#include "entity.h"
#include "fuzz_check.h"

using hostsim::Answer;

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The lines as std::getline gives them: split at line feeds, without an empty last piece.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// An answer line of the model: not empty once blanks (and a carriage return at its end) are
// taken off, and not starting with '#'. Its first word, and the rest after that word's blank.
struct ModelLine {
  int number;
  std::string word;
  std::string rest;  // as written, without a carriage return at the end
};

std::vector<ModelLine> ModelAnswers(const std::string& text) {
  std::vector<ModelLine> out;
  const std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t b = 0;
    while (b < line.size() && Blank(line[b])) ++b;
    size_t e = line.size();
    while (e > b && (Blank(line[e - 1]) || line[e - 1] == '\r')) --e;
    if (b == e || line[b] == '#') continue;
    size_t w = b;
    while (w < e && !Blank(line[w])) ++w;
    out.push_back(ModelLine{(int)i + 1, line.substr(b, w - b), w < line.size() ? line.substr(w + 1) : ""});
  }
  return out;
}

const struct {
  const char* word;
  Answer::Kind kind;
} kWords[] = {{"point", Answer::kPoint}, {"drag", Answer::kDrag},     {"int", Answer::kInt},
              {"double", Answer::kDouble}, {"string", Answer::kString}, {"kword", Answer::kKword},
              {"entity", Answer::kEntity}, {"pick", Answer::kPick},     {"default", Answer::kDefault},
              {"cancel", Answer::kCancel}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  std::vector<Answer> answers;
  std::string error;
  const bool ok = hostsim::ParseAnswers(in, &answers, &error);
  const std::vector<ModelLine> model = ModelAnswers(text);

  // Every answer taken is the model's next line, of the kind its word names.
  FUZZ_CHECK(answers.size() <= model.size());
  for (size_t i = 0; i < answers.size(); ++i) {
    const Answer& a = answers[i];
    const ModelLine& m = model[i];
    FUZZ_CHECK(a.line == m.number);
    bool known = false;
    for (const auto& w : kWords)
      if (m.word == w.word) {
        known = true;
        FUZZ_CHECK(a.kind == w.kind);
      }
    FUZZ_CHECK(known);
    switch (a.kind) {
      case Answer::kPoint:
      case Answer::kDrag: {
        for (double v : a.point) FUZZ_CHECK(drawingfile::WithinCoordinateLimit(v));
        // A relative or polar point is written with '@', and only a point is.
        const size_t first = m.rest.find_first_not_of(" \t");
        const bool at = first != std::string::npos && m.rest[first] == '@';
        FUZZ_CHECK((a.form != hostsim::PointForm::kAbsolute) == at);
        FUZZ_CHECK(a.kind == Answer::kPoint || !at);
        // Resolved from a point at the limit, it is within the limit or refused with a reason.
        std::array<double, 3> p{};
        std::string problem;
        const std::array<double, 3> last = {drawingfile::kCoordinateLimit, -drawingfile::kCoordinateLimit, 0};
        if (hostsim::ResolvePoint(a, last, &p, &problem)) {
          for (double v : p) FUZZ_CHECK(drawingfile::WithinCoordinateLimit(v));
        } else {
          FUZZ_CHECK(!problem.empty());
        }
        break;
      }
      case Answer::kDouble:
        FUZZ_CHECK(drawingfile::WithinCoordinateLimit(a.real));
        break;
      case Answer::kInt:
        FUZZ_CHECK(a.integer >= INT32_MIN && a.integer <= INT32_MAX);
        break;
      case Answer::kEntity:
        FUZZ_CHECK(a.integer >= 0 && a.integer <= INT32_MAX);
        break;
      case Answer::kString:
        FUZZ_CHECK(a.text == m.rest);
        break;
      case Answer::kKword:
      case Answer::kPick:
        FUZZ_CHECK(!a.text.empty() && !Blank(a.text.front()) && !Blank(a.text.back()));
        FUZZ_CHECK(a.text.find('\n') == std::string::npos);
        break;
      case Answer::kDefault:
      case Answer::kCancel:
        break;
    }
  }
  if (ok) {
    FUZZ_CHECK(answers.size() == model.size());
    FUZZ_CHECK(error.empty());
  } else {
    // The refusal names the line of the first answer not taken.
    FUZZ_CHECK(answers.size() < model.size());
    const std::string where = "answers line " + std::to_string(model[answers.size()].number) + ": ";
    FUZZ_CHECK(error.compare(0, where.size(), where) == 0);
  }
  return 0;
}
