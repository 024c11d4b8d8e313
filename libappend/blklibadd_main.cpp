// blklibadd LIBRARY DRAWING.dxs: compresses a drawing with gzip and appends it to a block library.
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "append.h"
#include "banner.h"
#include "runprog.h"

int main(int argc, char** argv) {
  signal(SIGCHLD, SIG_DFL);
  printf("\nblklibadd  -  adds one Korvane drawing in the \".dxs\" format");
  printf("\n            at the end of a \".dxl\" block library.");
  printf("\n  ");
  printf(KORVANE_NOTICE_LINE_1);
  printf(KORVANE_NOTICE_LINE_2);
  printf("\n");
  if (argc < 3) {
    printf("\n  Usage:   ");
    printf("\n    blklibadd  {\".dxl\" library name}  {\".dxs\" file name} ");
    printf("\n  ");
    printf("\n      this program requires \"gzip\" to be accessible in the $PATH ");
    printf("\n  ");
    printf("\n  ");
    return kExitUsage;
  }
  if (strlen(argv[1]) >= kPathAreaSize) {
    printf("\nThe block library path is longer than %d characters.", kPathAreaSize - 1);
    return kExitUsage;
  }
  // The drawing's area also receives ".gz".
  if (strlen(argv[2]) + 3 >= kPathAreaSize) {
    printf("\nThe drawing path is longer than %d characters (with \".gz\" added).",
           kPathAreaSize - 1);
    return kExitUsage;
  }
  char library[kPathAreaSize];
  char drawing[kPathAreaSize];
  strcpy(library, argv[1]);
  strcpy(drawing, argv[2]);

  const char* base = strrchr(drawing, '/');
  base = base ? base + 1 : drawing;
  const char* dot = strrchr(base, '.');
  if (dot == nullptr || strcmp(dot + 1, "dxs") != 0) {
    printf("\nonly .dxs file is allowed as a second parameter.");
    return kExitUsage;
  }

  printf("\nCompresssing file \"%s\" ", drawing);
  fflush(stdout);
  if (RunGzip(drawing) != 0) {
    printf("\nCan not compress \"%s\", so the library \"%s\" was not changed.", drawing, library);
    return kExitFailed;
  }
  strcat(drawing, ".gz");
  return AppendToLibrary(library, drawing, 1);
}
