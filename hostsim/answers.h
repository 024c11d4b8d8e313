// The answers file: one scripted answer a line, consumed in order by the input requests.
//
//   point X,Y[,Z]   a point           drag X,Y[,Z]   cursor move during a rubber-band request
//   point @DX,DY[,DZ]  a point that far from the last point given
//   point @D<A      a point at distance D from the last point given, at A degrees
//                   counter-clockwise from the x axis
//   int N           an integer        double X       a real number
//   string TEXT     the rest of the line as written, trailing blanks included (may be empty)
//   kword WORD      a keyword         entity last | entity N
//   pick NAME       the icon menu's choice
//   default         take the request's default    cancel   the request returns null or 0
//
// Numbers must be finite and at most kCoordinateLimit (1e15) from 0: "nan", "inf" and 1e308
// are refused, so that every point and distance an answer gives can be drawn. A line whose first non-blank character
// is '#' is a comment, and so are empty lines. After the answers that take no text (point,
// drag, int, double, entity, default, cancel), a blank followed by '#' starts a trailing
// comment.
#pragma once

#include <array>
#include <istream>
#include <string>
#include <vector>

namespace hostsim {

// How a point answer is written: X,Y (absolute), @DX,DY (relative) or @D<A (polar).
enum class PointForm { kAbsolute, kRelative, kPolar };

struct Answer {
  enum Kind { kPoint, kDrag, kInt, kDouble, kString, kKword, kEntity, kPick, kDefault, kCancel };
  Kind kind = kCancel;
  int line = 0;          // line number in the answers file, from 1
  std::string source;    // the line as written, for messages
  std::array<double, 3> point{};  // kPoint, kDrag; a relative point: the offset; a polar
                                  // one: the distance and the angle in degrees
  PointForm form = PointForm::kAbsolute;  // kPoint (a drag is always absolute)
  long integer = 0;      // kInt; kEntity: the entity number, or 0 for "last"
  double real = 0;       // kDouble
  std::string text;      // kString, kKword, kPick
};

// The longest line of answers (comments included): a longer one is an answers error.
constexpr size_t kMaxAnswerLineBytes = 1 << 20;
// How much of a line a message quotes, in characters.
constexpr size_t kQuotedAnswerCharacters = 80;

// The line as messages and the journal quote it: its first 80 characters, then "...".
std::string QuotedAnswer(const std::string& line);

// The absolute point of a point answer, a relative or polar one taken from last (the z of a
// polar one is last's); false with the reason when a coordinate comes out beyond the limit.
bool ResolvePoint(const Answer& a, const std::array<double, 3>& last, std::array<double, 3>* point,
                  std::string* problem);

// Reads every answer; on a malformed line returns false with a message that names the line.
// A line that cannot be read whole (too long, a read error, no memory) is an error too.
bool ParseAnswers(std::istream& in, std::vector<Answer>* answers, std::string* error);

// Reads the answers file ("-": standard input) and parses it. False with a message that names
// the file when it is not a regular file (a directory, a FIFO, a device), cannot be read, or
// holds a malformed line.
bool ReadAnswersFile(const std::string& path, std::vector<Answer>* answers, std::string* error);

}  // namespace hostsim
