// The PNG writer of the programs: it loads the painter module (slidepng_module.h) the first
// time a PNG picture is drawn, from the folder KORVANE_PNG_MODULE_DIR names relative to the
// program's own folder, the same in the build tree and wherever the programs are installed.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "slidepng_module.h"

#ifndef KORVANE_PNG_MODULE_DIR
#error "KORVANE_PNG_MODULE_DIR names the painter module's folder, relative to the program's"
#endif

namespace {

std::string ModulePath() {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = ".";
  if (n > 0) {
    dir.assign(exe, (size_t)n);
    dir.erase(dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
  }
  return dir + "/" KORVANE_PNG_MODULE_DIR "/" + kPngPainterFile;
}

const PngPainter* painter = nullptr;
std::string failure;

// The painter, loaded once; null with *problem set when it cannot be.
const PngPainter* Painter(std::string* problem) {
  if (painter != nullptr || !failure.empty()) {
    *problem = failure;
    return painter;
  }
  const std::string path = ModulePath();
  // Never closed: cairo and fontconfig keep state that outlives a picture.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    failure = std::string("could not load the PNG painter: ") + dlerror();
  } else {
    auto entry = reinterpret_cast<const PngPainter* (*)()>(dlsym(module, kPngPainterEntry));
    const PngPainter* p = entry != nullptr ? entry() : nullptr;
    if (p == nullptr || p->version != kPngPainterVersion)
      failure = "the PNG painter " + path + " belongs to another build of slbtool";
    else
      painter = p;
  }
  *problem = failure;
  return painter;
}

}  // namespace

bool PngPicturesBuiltIn() { return true; }

bool WritePicturePng(const Picture& picture, const PictureFit& fit, const PngSink& sink,
                     std::string* problem) {
  const PngPainter* painter = Painter(problem);
  return painter != nullptr && painter->write(picture, fit, sink, problem);
}

void ReleasePictureCaches() {
  if (painter != nullptr) painter->release();  // nothing to give back if none was drawn
}
