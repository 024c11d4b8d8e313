// sldlibadd LIBRARY SLIDE: appends a slide file to a slide library.
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "append.h"
#include "banner.h"

int main(int argc, char** argv) {
  signal(SIGCHLD, SIG_DFL);
  printf("\nsldlibadd  -  adds one Korvane slide in the \".sld\" format");
  printf("\n            at the end of an \".slb\" slide library.");
  printf("\n  ");
  printf(KORVANE_NOTICE_LINE_1);
  printf(KORVANE_NOTICE_LINE_2);
  printf("\n");
  if (argc < 3) {
    printf("\n  Usage:   ");
    printf("\n    sldlibadd  {\".slb\" slide library name}  {\".sld\" slide file name} ");
    printf("\n  ");
    printf("\n  ");
    return kExitUsage;
  }
  if (strlen(argv[1]) >= kPathAreaSize) {
    printf("\nThe slide library path is longer than %d characters.", kPathAreaSize - 1);
    return kExitUsage;
  }
  if (strlen(argv[2]) >= kPathAreaSize) {
    printf("\nThe slide file path is longer than %d characters.", kPathAreaSize - 1);
    return kExitUsage;
  }
  char library[kPathAreaSize];
  char slide[kPathAreaSize];
  strcpy(library, argv[1]);
  strcpy(slide, argv[2]);
  return AppendToLibrary(library, slide, 0);
}
