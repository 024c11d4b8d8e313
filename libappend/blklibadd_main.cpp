// blklibadd LIBRARY DRAWING.dxs: compresses a drawing with gzip and appends it to a block library.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "append.h"
#include "banner_args.h"
#include "filehelpers.h"
#include "runprog.h"

namespace {

// After a failed run the drawing is made again from the compressed file that gzip left, with
// gzip -d, which gives it its bytes, its name and (from the compressed file, which took them
// from the drawing) its mode and times; the compressed file goes. Without this the user would
// be left with DRAWING.dxs.gz, and a second try would stop on it.
void PutTheDrawingBack(const char* compressed) {
  const std::string drawing(compressed, strlen(compressed) - 3);  // less ".gz"
  struct stat st;
  if (lstat(drawing.c_str(), &st) == 0 || errno != ENOENT) {
    printf("\nThe drawing stays compressed in \"%s\": something named \"%s\" is there now.",
           compressed, drawing.c_str());
  } else if (RunGunzip(compressed) != 0) {
    printf("\nCan not put the drawing back; it stays compressed in \"%s\".", compressed);
  } else {
    printf("\nThe drawing \"%s\" was put back as it was.", drawing.c_str());
  }
  fflush(stdout);
}

int Run(int argc, char** argv) {
  PrintBanner("\nblklibadd  -  adds one Korvane drawing in the \".dxs\" format",
              "\n            at the end of a \".dxl\" block library.");
  if (argc < 3) {
    PrintUsage("\n    blklibadd  {\".dxl\" library name}  {\".dxs\" file name} ",
               "\n      this program requires \"gzip\" to be accessible in the $PATH ");
    return appendtools::kExitUsage;
  }
  char library[kPathAreaSize];
  char drawing[kPathAreaSize];
  // The drawing's area also receives ".gz".
  if (!CopyToArea(library, argv[1], "", "block library") ||
      !CopyToArea(drawing, argv[2], ".gz", "drawing"))
    return appendtools::kExitUsage;

  const char* base = strrchr(drawing, '/');
  base = base ? base + 1 : drawing;
  const char* dot = strrchr(base, '.');
  if (dot == nullptr || strcmp(dot + 1, "dxs") != 0) {
    printf("\nonly .dxs file is allowed as a second parameter.");
    return appendtools::kExitUsage;
  }

  printf("\nCompresssing file \"%s\" ", drawing);
  fflush(stdout);
  if (RunGzip(drawing) != 0) {
    printf("\nCan not compress \"%s\", so the library \"%s\" was not changed.", drawing, library);
    return appendtools::kExitFailed;
  }
  strcat(drawing, ".gz");
  const int status = AppendToLibrary(library, drawing, 1);
  if (status == appendtools::kExitFailed) PutTheDrawingBack(drawing);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareProcess();
  return FinishRun("blklibadd", Run(argc, argv));
}
