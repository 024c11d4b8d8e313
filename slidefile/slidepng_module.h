// The PNG painter is a module of its own (korvane-slidepng.so), loaded only when a PNG picture
// is drawn, so that what draws none starts without cairo, fontconfig and libpng. The module
// gives its functions through one entry; slidepng_loader.cpp finds and loads it.
#pragma once

#include "slidepng.h"

// Raised whenever the functions below change, so that a module of another build is refused.
inline constexpr int kPngPainterVersion = 1;

struct PngPainter {
  int version;
  bool (*write)(const Picture& picture, const PictureFit& fit, const PngSink& sink,
                std::string* problem);
  void (*release)();
};

// The module's only exported name.
inline constexpr const char* kPngPainterEntry = "korvane_png_painter";
extern "C" const PngPainter* korvane_png_painter();

// The module's file name, in the folder the programs' KORVANE_PNG_MODULE_DIR names.
inline constexpr const char* kPngPainterFile = "korvane-slidepng.so";
