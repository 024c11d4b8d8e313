// blklibadd LIBRARY DRAWING.dxs: compresses a drawing with gzip and appends it to a block library.
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "append.h"
#include "banner_args.h"
#include "runprog.h"

int main(int argc, char** argv) {
  // A parent that ignores SIGCHLD would make the statuses of cp, mv and gzip unobtainable.
  signal(SIGCHLD, SIG_DFL);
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
  return AppendToLibrary(library, drawing, 1);
}
