// Pictures of slides as PNG images: the drawing of picture.h painted with cairo, antialiased,
// and written with libpng. The image is painted in bands of rows, each band in tiles across, so
// that its memory stays a few megabytes at any size.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "picture.h"

// Receives the PNG file's bytes in order; false stops the writing.
using PngSink = std::function<bool(const void* data, size_t size)>;

// The most pixels a side of a PNG picture may have, and the most it may have in all (about a
// minute of painting, and 3 GiB of pixels before compression).
inline constexpr int kMaxPngSide = 1000000;
inline constexpr long long kMaxPngPixels = 1LL << 30;

// Whether this build paints PNG pictures (it may have been built without cairo and libpng),
// and what a build without them says when one is asked for.
bool PngPicturesBuiltIn();
inline constexpr const char* kPngNotBuiltIn =
    "this slbtool was built without PNG pictures (cairo, fontconfig and libpng were missing); "
    "ask for an SVG picture with --format svg";

// Writes the picture as an RGB PNG image of the fit's size, rounded up to whole pixels (at most
// kMaxPngSide a side, kMaxPngPixels in all). False with *problem set when cairo or libpng fails; false with *problem
// empty when the sink refused the data.
bool WritePicturePng(const Picture& picture, const PictureFit& fit, const PngSink& sink,
                     std::string* problem);

// Gives back what cairo and fontconfig keep for the whole process (font caches, the font
// configuration). A program calls it once it has drawn its last picture and no cairo object
// is left, so that it ends without holding them; a later picture sets them up again.
void ReleasePictureCaches();
