#include "answers.h"

#include <cerrno>
#include <cstdlib>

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
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '#' && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t')) return Trim(s.substr(0, i));
  return s;
}

bool ParseDouble(const std::string& s, double* v) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  *v = strtod(s.c_str(), &end);
  return errno == 0 && end != s.c_str() && *end == '\0';
}

bool ParseLong(const std::string& s, long* v) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  *v = strtol(s.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

bool ParsePoint(const std::string& s, std::array<double, 3>* p) {
  std::array<double, 3> q{};
  size_t start = 0;
  int n = 0;
  while (true) {
    const size_t comma = s.find(',', start);
    const std::string part = Trim(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (n == 3 || !ParseDouble(part, &q[n])) return false;
    ++n;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (n < 2) return false;
  *p = q;
  return true;
}

}  // namespace

bool ParseAnswers(std::istream& in, std::vector<Answer>* answers, std::string* error) {
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    const std::string s = Trim(raw);
    if (s.empty() || s[0] == '#') continue;
    const size_t blank = s.find_first_of(" \t");
    const std::string word = s.substr(0, blank);
    // The text answers keep everything after the first blank as it stands.
    std::string rest = blank == std::string::npos ? "" : s.substr(blank + 1);
    Answer a;
    a.line = line;
    a.source = s;
    bool ok = true;
    if (word == "string") {
      a.kind = Answer::kString;
      a.text = rest;
    } else if (word == "kword" || word == "pick") {
      a.kind = word == "kword" ? Answer::kKword : Answer::kPick;
      a.text = Trim(rest);
      ok = !a.text.empty();
    } else {
      rest = StripComment(Trim(rest));
      if (word == "point" || word == "drag") {
        a.kind = word == "point" ? Answer::kPoint : Answer::kDrag;
        ok = ParsePoint(rest, &a.point);
      } else if (word == "int") {
        a.kind = Answer::kInt;
        ok = ParseLong(rest, &a.integer) && a.integer >= -2147483647L - 1 && a.integer <= 2147483647L;
      } else if (word == "double") {
        a.kind = Answer::kDouble;
        ok = ParseDouble(rest, &a.real);
      } else if (word == "entity") {
        a.kind = Answer::kEntity;
        if (rest == "last") a.integer = 0;
        else ok = ParseLong(rest, &a.integer) && a.integer > 0 && a.integer <= 2147483647L;
      } else if (word == "default" || word == "cancel") {
        a.kind = word == "default" ? Answer::kDefault : Answer::kCancel;
        ok = rest.empty();
      } else {
        *error = "answers line " + std::to_string(line) + ": unknown answer \"" + s +
                 "\" (expected point, drag, int, double, string, kword, entity, pick, default or cancel)";
        return false;
      }
    }
    if (!ok) {
      *error = "answers line " + std::to_string(line) + ": malformed answer \"" + s + "\"";
      return false;
    }
    answers->push_back(a);
  }
  return true;
}

}  // namespace hostsim
