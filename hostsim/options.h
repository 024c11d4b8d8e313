// The option values that batch runs and hostsim serve check alike.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace hostsim {

// --mm: drawing units per millimetre, a positive number; else usage(message), which ends the run.
template <typename UsageFn>
double ParseUnitsPerMm(const std::string& text, UsageFn usage) {
  char* end = nullptr;
  errno = 0;
  const double v = strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !(v > 0) || v > 1e12) usage("--mm wants a positive number, not " + text);
  return v;
}

// The value of a directory option; else usage(message).
template <typename UsageFn>
std::string CheckDirOption(const char* option, const std::string& dir, UsageFn usage) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    usage(std::string(option) + " " + dir + " is not a directory");
  return dir;
}

// --host-dir: a directory; else usage(message).
template <typename UsageFn>
std::string CheckHostDir(const std::string& dir, UsageFn usage) {
  return CheckDirOption("--host-dir", dir, usage);
}


}  // namespace hostsim
