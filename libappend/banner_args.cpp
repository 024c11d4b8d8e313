/*
 * Prints the texts that open a run, copies path arguments into fixed-size areas and settles the
 * final exit status. Output goes through stdio's buffer, so a failed write may surface only when
 * FinishRun closes standard output. FinishRun therefore comes last, after all other printing, and
 * reports on standard error.
 */
#include "banner_args.h"


#include <cstdio>
#include <cstring>
#include <string>

#include "exitstatus.h"
#include "fileio.h"

void PrintBanner(const char* first_line, const char* second_line) {
  printf("%s", first_line);
  printf("%s", second_line);
  printf("\n  ");
  // The notice lines: the product and the holder of its rights.
  printf("\n  Part of the Korvane add-on tools, version 1.0.");
  printf("\n  Copyright (c) the Korvane add-on tools authors.");
  printf("\n");
}

void PrintUsage(const char* synopsis, const char* requirement) {
  printf("\n  Usage:   ");
  printf("%s", synopsis);
  printf("\n  ");
  if (requirement != nullptr) {
    printf("%s", requirement);
    printf("\n  ");
  }
  printf("\n  ");
}

bool CopyToArea(char* area, const char* arg, const char* suffix, const char* what) {
  // The >= keeps one byte for the NUL, so arg and suffix together may have at most kPathAreaSize -
  // 1 characters.
  if (strlen(arg) + strlen(suffix) >= kPathAreaSize) {
    if (*suffix)
      printf("\nThe %s path is longer than %d characters (with \"%s\" added).", what,
             kPathAreaSize - 1, suffix);
    else
      printf("\nThe %s path is longer than %d characters.", what, kPathAreaSize - 1);
    return false;
  }
  strcpy(area, arg);
  return true;
}

int FinishRun(const char* program, int status) {
  std::string problem;
  if (CloseStandardOutput(&problem)) return status;
  const bool updated = status == appendtools::kExitOk;
  fprintf(stderr, "%s: the messages could not be written to standard output (%s)%s\n", program,
          problem.c_str(),
          updated ? "; the library was updated"
                  : status == appendtools::kExitFailed ? "; the library was not changed" : "");
  // A failed or usage status passes through unchanged even when messages were lost.
  return updated ? appendtools::kExitUnreported : status;
}
