// The functions a plug-in exports, read from the dynamic symbol table of its file.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

// The names of the functions the shared object at path exports that hostsim can run by name:
// defined, global or weak functions of default or protected visibility in .dynsym, without the
// host interface's own callbacks (names that begin with "ads_") and the plug-in helpers of the
// host interface library ("korvane_"), and without C++ functions whose mangled name shows
// parameters. Sorted by name. False with *problem set when the file is not an ELF shared
// object that can be read.
bool ExportedFunctions(const std::string& path, std::vector<std::string>* names, std::string* problem);

}  // namespace hostsim
