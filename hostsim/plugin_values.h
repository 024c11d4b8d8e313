// Values that the host hands to a plug-in as its own: each from malloc, for the plug-in to free.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "drawing.h"

namespace hostsim {

template <typename T>
T* NewValue(const T& value) {
  T* p = (T*)malloc(sizeof(T));
  if (p == nullptr) abort();
  *p = value;
  return p;
}

inline char* NewText(const std::string& s) {
  char* p = (char*)malloc(s.size() + 1);
  if (p == nullptr) abort();
  memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

inline double* NewPoint(const Pt& point) {
  double* p = (double*)malloc(3 * sizeof(double));
  if (p == nullptr) abort();
  memcpy(p, point.data(), 3 * sizeof(double));
  return p;
}

}  // namespace hostsim
