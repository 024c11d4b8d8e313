// The PNG writer of a build without cairo and libpng: it paints nothing and says why, so that
// slbtool still draws SVG pictures.
#include "slidepng.h"

bool PngPicturesBuiltIn() { return false; }

bool WritePicturePng(const Picture&, const PictureFit&, const PngSink&, std::string* problem) {
  *problem = kPngNotBuiltIn;
  return false;
}

void ReleasePictureCaches() {}
