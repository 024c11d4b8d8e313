// sldlibadd LIBRARY SLIDE: appends a slide file to a slide library.
#include <signal.h>

#include <cstdio>

#include "append.h"
#include "entry.h"

int main(int argc, char** argv) {
  signal(SIGCHLD, SIG_DFL);
  PrintBanner("\nsldlibadd  -  adds one Korvane slide in the \".sld\" format",
              "\n            at the end of an \".slb\" slide library.");
  if (argc < 3) {
    printf("\n  Usage:   ");
    printf("\n    sldlibadd  {\".slb\" slide library name}  {\".sld\" slide file name} ");
    printf("\n  ");
    printf("\n  ");
    return kExitUsage;
  }
  char library[kPathAreaSize];
  char slide[kPathAreaSize];
  if (!CopyToArea(library, argv[1], "", "slide library") ||
      !CopyToArea(slide, argv[2], "", "slide file"))
    return kExitUsage;
  return AppendToLibrary(library, slide, 0);
}
