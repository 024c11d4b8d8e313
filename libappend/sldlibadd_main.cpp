// sldlibadd LIBRARY SLIDE: appends a slide file to a slide library.
#include <cstdio>

#include "append.h"
#include "banner_args.h"
#include "runprog.h"

namespace {

// Copies both names into local areas and returns whatever AppendToLibrary returns; arguments after
// the second are ignored.
int Run(int argc, char** argv) {
  PrintBanner("\nsldlibadd  -  adds one Korvane slide in the \".sld\" format",
              "\n            at the end of an \".slb\" slide library.");
  if (argc < 3) {
    PrintUsage("\n    sldlibadd  {\".slb\" slide library name}  {\".sld\" slide file name} ",
               nullptr);
    return appendtools::kExitUsage;
  }
  char library[kPathAreaSize];
  char slide[kPathAreaSize];
  // A name that fails to copy ends the run with the usage code before AppendToLibrary is called.
  if (!CopyToArea(library, argv[1], "", "slide library") ||
      !CopyToArea(slide, argv[2], "", "slide file"))
    return appendtools::kExitUsage;
  return AppendToLibrary(library, slide, 0);
}

}  // namespace

int main(int argc, char** argv) {
  PrepareProcess();
  // Usage exits and append results alike pass through FinishRun.
  return FinishRun("sldlibadd", Run(argc, argv));
}
