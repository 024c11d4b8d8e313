// The append procedure shared by sldlibadd and blklibadd.
#pragma once

#include "exitstatus.h"
#include "libformat.h"  // MemberNameFor, the member-name rule

// Appends the member file to the library: backs the library up to .bak with cp, writes the new
// library into a temporary file beside it and moves that onto the library with mv, holding an
// exclusive lock on the library meanwhile. Returns appendtools::kExitOk when the library was
// updated and appendtools::kExitFailed otherwise, in which case the library is left as it was
// and no temporary file remains. Progress and failures are printed on standard output.
// SIGCHLD must not be ignored (the programs reset it at start), or the statuses of cp and mv
// cannot be obtained.
int AppendToLibrary(const char* library_path, const char* member_path, int is_block);
