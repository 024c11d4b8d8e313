#include "answers.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <streambuf>
#include <system_error>

#include "entity.h"
#include "fileio.h"
#include "utf8.h"

namespace hostsim {

namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// The argument of an answer that takes no text, without a trailing " #..." comment.
std::string StripComment(const std::string& s) {
  // A '#' counts only at the start or after a blank: "last # wall" becomes "last", while "5#2"
  // stays whole and then fails as a number.
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '#' && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t')) return Trim(s.substr(0, i));
  return s;
}

// Why an answer's argument is refused.
enum class NumberProblem { kNone, kMalformed, kNotFinite, kBeyondLimit };

// A finite double within the coordinate limit: strtod takes "nan", "inf" and 1e308, which no
// drawing can use.
NumberProblem ParseDouble(const std::string& s, double* v) {
  if (s.empty()) return NumberProblem::kMalformed;
  errno = 0;
  char* end = nullptr;
  *v = strtod(s.c_str(), &end);
  // The whole argument, up to its end: a NUL byte inside it does not end it.
  if (end == s.c_str() || end != s.c_str() + s.size()) return NumberProblem::kMalformed;
  if (!std::isfinite(*v)) return NumberProblem::kNotFinite;
  if (errno != 0) return NumberProblem::kMalformed;
  return drawingfile::WithinCoordinateLimit(*v) ? NumberProblem::kNone : NumberProblem::kBeyondLimit;
}

bool ParseLong(const std::string& s, long* v) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  *v = strtol(s.c_str(), &end, 10);
  // Without digits strtol leaves end at the start of the text, which cannot equal the end of a
  // non-empty string, so this one comparison refuses both "abc" and "12x".
  return errno == 0 && end == s.c_str() + s.size();
}

// "X,Y" or "X,Y,Z".
NumberProblem ParseCoordinates(const std::string& s, std::array<double, 3>* p) {
  std::array<double, 3> q{};
  size_t start = 0;
  int n = 0;
  while (true) {
    const size_t comma = s.find(',', start);
    const std::string part = Trim(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (n == 3) return NumberProblem::kMalformed;
    const NumberProblem problem = ParseDouble(part, &q[n]);
    if (problem != NumberProblem::kNone) return problem;
    ++n;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (n < 2) return NumberProblem::kMalformed;
  *p = q;
  return NumberProblem::kNone;
}

// A point answer's argument: X,Y[,Z], @DX,DY[,DZ] (from the last point given) or @D<A (at A
// degrees from it). A drag takes the absolute form only.
NumberProblem ParsePoint(const std::string& s, bool drag, std::array<double, 3>* p, PointForm* form) {
  *form = PointForm::kAbsolute;
  if (s.empty() || s[0] != '@') return ParseCoordinates(s, p);
  if (drag) return NumberProblem::kMalformed;
  const std::string rest = Trim(s.substr(1));
  const size_t angle = rest.find('<');
  if (angle == std::string::npos) {
    *form = PointForm::kRelative;
    return ParseCoordinates(rest, p);
  }
  if (rest.find(',') != std::string::npos) return NumberProblem::kMalformed;
  std::array<double, 3> q{};
  NumberProblem problem = ParseDouble(Trim(rest.substr(0, angle)), &q[0]);
  if (problem == NumberProblem::kNone) problem = ParseDouble(Trim(rest.substr(angle + 1)), &q[1]);
  if (problem != NumberProblem::kNone) return problem;
  *form = PointForm::kPolar;
  *p = q;
  return NumberProblem::kNone;
}

// The line without its line end: the line feed is gone already, and a carriage return before
// it (a file written with CR LF) goes too.
std::string WithoutLineEnd(const std::string& raw) {
  if (!raw.empty() && raw.back() == '\r') return raw.substr(0, raw.size() - 1);
  return raw;
}

// A descriptor read in blocks of 64 KiB. A failed read throws, so that no reader can take it
// for the end of the file.
class DescriptorInput : public std::streambuf {
 public:
  explicit DescriptorInput(int fd) : fd_(fd) {}
  // The errno of the read that failed; 0 when none did.
  int error() const { return error_; }

 protected:
  int_type underflow() override {
    ssize_t n;
    do n = read(fd_, block_, sizeof block_);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      error_ = errno;
      throw std::system_error(error_, std::generic_category());
    }
    if (n == 0) return traits_type::eof();
    setg(block_, block_, block_ + n);
    return traits_type::to_int_type(block_[0]);
  }

 private:
  int fd_;
  int error_ = 0;
  char block_[65536];
};

enum class LineRead { kLine, kEnd, kTooLong, kNoMemory, kFailed };

// The next line without its line feed. A line past kMaxAnswerLineBytes is not read further.
LineRead ReadLine(std::istream& in, std::string* raw) {
  raw->clear();
  std::streambuf* b = in.rdbuf();
  try {
    for (bool any = false;; any = true) {
      const int c = b->sbumpc();
      if (c == std::char_traits<char>::eof()) return any ? LineRead::kLine : LineRead::kEnd;
      if (c == '\n') return LineRead::kLine;
      if (raw->size() >= kMaxAnswerLineBytes) return LineRead::kTooLong;
      raw->push_back((char)c);
    }
  } catch (const std::bad_alloc&) {
    return LineRead::kNoMemory;
  } catch (const std::exception&) {
    return LineRead::kFailed;
  }
}

}  // namespace

std::string QuotedAnswer(const std::string& line) {
  size_t end = 0;
  for (size_t n = 0; end < line.size(); ++n) {
    if (n == kQuotedAnswerCharacters) return line.substr(0, end) + "...";
    size_t length = 1;
    TextCharacterAt(line, end, &length);
    end += length;
  }
  return line;
}

bool ParseAnswers(std::istream& in, std::vector<Answer>* answers, std::string* error) {
  std::string raw;
  int line = 0;
  for (;;) {
    const LineRead got = ReadLine(in, &raw);
    if (got == LineRead::kEnd) break;
    ++line;
    if (got != LineRead::kLine) {
      *error = "answers line " + std::to_string(line) + ": " +
               (got == LineRead::kTooLong   ? "longer than " + std::to_string(kMaxAnswerLineBytes) + " bytes"
                : got == LineRead::kNoMemory ? std::string("out of memory")
                                             : std::string("cannot be read"));
      return false;
    }
    const std::string s = Trim(raw);
    if (s.empty() || s[0] == '#') continue;
    const size_t blank = s.find_first_of(" \t");
    const std::string word = s.substr(0, blank);
    std::string rest = blank == std::string::npos ? "" : s.substr(blank + 1);
    Answer a;
    a.line = line;
    a.source = s;
    NumberProblem problem = NumberProblem::kNone;
    if (word == "string") {
      // The rest of the line as written, blanks at its end included.
      a.kind = Answer::kString;
      const std::string whole = WithoutLineEnd(raw);
      const size_t after = whole.find_first_not_of(" \t") + word.size();
      a.text = after < whole.size() ? whole.substr(after + 1) : "";
    } else if (word == "kword" || word == "pick") {
      a.kind = word == "kword" ? Answer::kKword : Answer::kPick;
      a.text = Trim(rest);
      if (a.text.empty()) problem = NumberProblem::kMalformed;
    } else {
      rest = StripComment(Trim(rest));
      if (word == "point" || word == "drag") {
        a.kind = word == "point" ? Answer::kPoint : Answer::kDrag;
        problem = ParsePoint(rest, a.kind == Answer::kDrag, &a.point, &a.form);
      } else if (word == "int") {
        a.kind = Answer::kInt;
        if (!ParseLong(rest, &a.integer) || a.integer < -2147483647L - 1 || a.integer > 2147483647L)
          problem = NumberProblem::kMalformed;
      } else if (word == "double") {
        a.kind = Answer::kDouble;
        problem = ParseDouble(rest, &a.real);
      } else if (word == "entity") {
        a.kind = Answer::kEntity;
        if (rest == "last") a.integer = 0;
        else if (!ParseLong(rest, &a.integer) || a.integer <= 0 || a.integer > 2147483647L)
          problem = NumberProblem::kMalformed;
      } else if (word == "default" || word == "cancel") {
        a.kind = word == "default" ? Answer::kDefault : Answer::kCancel;
        if (!rest.empty()) problem = NumberProblem::kMalformed;
      } else {
        *error = "answers line " + std::to_string(line) + ": unknown answer \"" + QuotedAnswer(s) +
                 "\" (expected point, drag, int, double, string, kword, entity, pick, default or cancel)";
        return false;
      }
    }
    if (problem != NumberProblem::kNone) {
      *error = "answers line " + std::to_string(line) + ": ";
      switch (problem) {
        case NumberProblem::kNotFinite: *error += "not a finite number in \"" + QuotedAnswer(s) + "\""; break;
        case NumberProblem::kBeyondLimit:
          *error += "a number beyond the coordinate limit of 1e15 in \"" + QuotedAnswer(s) + "\"";
          break;
        case NumberProblem::kNone:
        case NumberProblem::kMalformed:
          *error += "malformed answer \"" + QuotedAnswer(s) + "\"";
          if (word == "point") *error += " (a point is X,Y[,Z], @DX,DY[,DZ] or @D<A, A in degrees)";
          if (word == "drag") *error += " (a drag is X,Y[,Z])";
      }
      return false;
    }
    try {
      answers->push_back(std::move(a));
    } catch (const std::bad_alloc&) {
      *error = "answers line " + std::to_string(line) + ": out of memory";
      return false;
    }
  }
  return true;
}

bool ResolvePoint(const Answer& a, const std::array<double, 3>& last, std::array<double, 3>* point,
                  std::string* problem) {
  std::array<double, 3> p = a.point;
  if (a.form == PointForm::kRelative) {
    for (int i = 0; i < 3; ++i) p[i] = last[i] + a.point[i];
  } else if (a.form == PointForm::kPolar) {
    // A right angle's cosine and sine exactly: @10<90 goes straight up, with no 6e-16 aside.
    const double turn = std::fmod(a.point[1], 360.0), quarter = turn / 90;
    double c = std::cos(turn * M_PI / 180), s = std::sin(turn * M_PI / 180);
    if (quarter == std::floor(quarter)) {
      const int q = ((int)quarter % 4 + 4) % 4;
      c = q == 0 ? 1 : q == 2 ? -1 : 0;
      s = q == 1 ? 1 : q == 3 ? -1 : 0;
    }
    p = {last[0] + a.point[0] * c, last[1] + a.point[0] * s, last[2]};
  }
  for (double v : p)
    if (!drawingfile::WithinCoordinateLimit(v)) {
      *problem = "the point comes out beyond the coordinate limit of 1e15";
      return false;
    }
  *point = p;
  return true;
}

bool ReadAnswersFile(const std::string& path, std::vector<Answer>* answers, std::string* error) {
  // Standard input may be a pipe or a terminal; it is read to its end. A file must be regular.
  std::string problem;
  FdGuard file;
  if (path != "-") {
    file.Reset(OpenRegularFile(path, &problem));
    if (!file.valid()) {
      *error = "the answers file " + path + " " + problem;
      return false;
    }
  }
  DescriptorInput input(path == "-" ? STDIN_FILENO : file.get());
  std::istream in(&input);
  if (ParseAnswers(in, answers, &problem)) return true;
  if (input.error() != 0) {
    const std::string why = strerror(input.error());
    *error = path == "-" ? "cannot read the answers from standard input: " + why
                         : "the answers file " + path + " cannot be read: " + why;
    return false;
  }
  *error = (path == "-" ? "standard input" : path) + ": " + problem;
  return false;
}

}  // namespace hostsim
