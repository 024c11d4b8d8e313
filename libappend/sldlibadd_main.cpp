// sldlibadd LIBRARY SLIDE: appends a slide file to a slide library.
#include <signal.h>

#include <cstdio>

#include "append.h"
#include "banner_args.h"

int main(int argc, char** argv) {
  // A parent that ignores SIGCHLD would make the statuses of cp and mv unobtainable.
  signal(SIGCHLD, SIG_DFL);
  PrintBanner("\nsldlibadd  -  adds one Korvane slide in the \".sld\" format",
              "\n            at the end of an \".slb\" slide library.");
  if (argc < 3) {
    PrintUsage("\n    sldlibadd  {\".slb\" slide library name}  {\".sld\" slide file name} ",
               nullptr);
    return appendtools::kExitUsage;
  }
  char library[kPathAreaSize];
  char slide[kPathAreaSize];
  if (!CopyToArea(library, argv[1], "", "slide library") ||
      !CopyToArea(slide, argv[2], "", "slide file"))
    return appendtools::kExitUsage;
  return AppendToLibrary(library, slide, 0);
}
