// Case rules of the host: command names and keywords are taken in any case (ASCII).
#pragma once

#include <cctype>
#include <string>

namespace hostsim {

inline std::string Upper(std::string s) {
  for (char& c : s) c = (char)toupper((unsigned char)c);
  return s;
}

inline bool SameIgnoringCase(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

}  // namespace hostsim
