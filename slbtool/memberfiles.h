// New members made from files, for create, add and replace: what a file becomes in a slide or a
// block library, its member name by the append tools' rule, the clashes of names, and the list
// files that name many files.
#pragma once

#include <string>
#include <vector>

#include "libreader.h"
#include "rewrite.h"

// The whole regular file, refused before it is read when no library could hold it.
bool ReadWholeInput(const std::string& path, std::vector<unsigned char>* bytes,
                    std::string* problem);

// True when a file's bytes are a sound slide, which goes into a library unchanged. On failure
// *problem is a phrase to put after the file's name, as for the next one.
bool CheckSlideMember(const std::vector<unsigned char>& input, std::string* problem);
// FILE's bytes as a block member behind its prefix: the drawing compressed here with zlib (with
// FILE's name in the gzip header), or, when the bytes are gzip data already, checked in full and
// stored as they are. *what says which it was ("drawing" or "compressed drawing").
bool BlockMemberFrom(const std::string& file, const std::vector<unsigned char>& input,
                     std::vector<unsigned char>* member, std::string* what, std::string* problem);

enum class LibraryKind { kSlides, kBlocks };

// What a library holds: the kind of its first member that is a slide or a block; for a library
// without one, blocks when its name ends in .dxl (in any case), slides otherwise.
LibraryKind KindOfLibrary(const std::string& path, int fd, const LibraryDirectory& dir);
// "slide library" or "block library".
const char* KindText(LibraryKind kind);

// The name with its ASCII letters upper-cased: two member names clash when their keys are equal,
// as the append tools compare them.
std::string MemberNameKey(const std::string& name);

// The member name that a file gets in a library of that kind, by the append tools' rule (a
// block library takes FILE.dxs, named as blklibadd names the FILE.dxs.gz it makes, or
// FILE.dxs.gz). "" with *problem set when the library cannot take the file by its name, or
// the name would be empty.
std::string MemberNameOf(const std::string& file, LibraryKind kind, std::string* problem);

// The new members from files, in order: each file named as the append tools name it (a slide
// library takes sound slides; a block library takes drawings named .dxs, or gzip data named
// .dxs.gz), opened through inputs and examined; then, unless names clash or the library could
// not hold the files whatever they hold, each read and checked. A slide is kept in memory while
// the slides kept stay small, and is otherwise left in its file (NewMember::file), to be read
// again when the library is written; a block is compressed here (or its gzip data checked) and
// kept. A file that cannot be, and every name that the library holds already (old, may be null)
// or that two files give, are reported on standard error, and the result is false with a
// summary in *problem (a phrase without a final period); *too_large (with *problem empty) when
// the files would take the library past 2^31 - 1 bytes.
bool MembersFromFiles(const std::vector<std::string>& files, LibraryKind kind,
                      const LibraryDirectory* old, InputFiles* inputs,
                      std::vector<NewMember>* members, std::string* problem, bool* too_large);

// The list that extract --all writes into its folder.
inline constexpr char kMemberListName[] = "members.list";

// The paths a list file names, in order: one a line, blank lines and lines whose first
// non-blank character is '#' left out, blanks around a path ignored, and a relative path taken
// from the list's own folder. "-" reads standard input, whose relative paths are taken from the
// working directory.
bool ReadMemberList(const std::string& list, std::vector<std::string>* paths,
                    std::string* problem);
// A file name as a line of such a list that reads back as the same name: "./" in front of a
// name that starts with a blank or '#'. False for a name that no line can hold (a line break,
// or a blank at its end).
bool ListLineFor(const std::string& file_name, std::string* line);
