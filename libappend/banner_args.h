// What the entry points of sldlibadd and blklibadd share: the banner, the argument areas and
// the end of a run.
#pragma once

#include "files.h"  // kPathAreaSize

// Prints the banner: the program's two lines, the notice lines and a final newline. Standard
// output is not flushed here.
void PrintBanner(const char* first_line, const char* second_line);

// Prints the usage texts: the heading, the synopsis, and a requirement line when there is one.
// Standard output is not flushed here.
void PrintUsage(const char* synopsis, const char* requirement);

// Copies arg into an area of kPathAreaSize bytes that must also leave room for suffix, which
// the caller appends later. Returns false (after printing "\nThe WHAT path is longer than ...")
// when it does not fit.
bool CopyToArea(char* area, const char* arg, const char* suffix, const char* what);

// The exit status of a run, after standard output was closed. When the messages could not all
// be written, says so on standard error; a run that updated the library then ends with
// appendtools::kExitUnreported, so that status 2 keeps meaning an unchanged library.
int FinishRun(const char* program, int status);
