/*
 * Lists the functions of an ELF file by parsing its bytes in memory, without loading it, so none
 * of its code runs. ExportedFunctions checks the identification bytes and picks the 32-bit or
 * 64-bit form of ReadSymbols, which walks the section headers to the dynamic symbol table and
 * filters its entries. Headers and symbols are copied out through At, which refuses a read beyond
 * the end of the file.
 */
#include "plugin_symbols.h"

#include <elf.h>

#include <algorithm>
#include <cstring>

#include "fileio.h"

namespace hostsim {

namespace {

// Reads one structure of type T at offset; false when it lies outside the file.
template <typename T>
bool At(const std::string& file, uint64_t offset, T* out) {
  // The offset is compared first so that the subtraction cannot wrap. With a file of 100 bytes,
  // offset 90 and a 16-byte T, 10 bytes remain and the read is refused.
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  // Copied rather than cast, since an offset taken from the file need not be aligned for T.
  memcpy(out, file.data() + offset, sizeof(T));
  return true;
}

// A C++ function with parameters cannot be a command: its mangled name ends in its parameter
// types, and a function of none ends in "v" (void). C names carry no types and are kept.
bool CallableByName(const std::string& name) {
  if (name.rfind("ads_", 0) == 0 || name.rfind("korvane_", 0) == 0) return false;
  if (name == "_init" || name == "_fini") return false;
  if (name.rfind("_Z", 0) == 0) return name.back() == 'v';
  return true;
}

template <typename Ehdr, typename Shdr, typename Sym>
bool ReadSymbols(const std::string& file, std::vector<std::string>* names, std::string* problem) {
  Ehdr eh;
  if (!At(file, 0, &eh)) {
    *problem = "is cut short";
    return false;
  }
  if (eh.e_type != ET_DYN) {
    *problem = "is not a shared object";
    return false;
  }
  // The loop below steps through the headers by sizeof(Shdr), so another entry size would misplace
  // each header after the first.
  if (eh.e_shentsize != sizeof(Shdr)) {
    *problem = "has section headers of an unknown size";
    return false;
  }
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    Shdr sh;
    if (!At(file, eh.e_shoff + (uint64_t)i * sizeof(Shdr), &sh)) break;
    if (sh.sh_type != SHT_DYNSYM) continue;
    Shdr strings;
    // sh_link is the index of the section that holds the symbols' names. Its whole range is
    // checked here because the names are later read straight from the buffer.
    if (sh.sh_link >= eh.e_shnum || !At(file, eh.e_shoff + (uint64_t)sh.sh_link * sizeof(Shdr), &strings) ||
        strings.sh_offset > file.size() || file.size() - strings.sh_offset < strings.sh_size) {
      *problem = "has a damaged symbol table";
      return false;
    }
    // A table of 240 bytes with 24-byte entries gives 10. Entry 0 is the reserved null symbol, so
    // the loop starts at 1; an unexpected entry size gives 0 and an empty list.
    const uint64_t count = sh.sh_entsize == sizeof(Sym) ? sh.sh_size / sizeof(Sym) : 0;
    for (uint64_t k = 1; k < count; ++k) {
      Sym sym;
      if (!At(file, sh.sh_offset + k * sizeof(Sym), &sym)) break;
      // st_info packs two values: 0x12 is binding 1 (global) and type 2 (function).
      const unsigned type = sym.st_info & 0xf, bind = sym.st_info >> 4, vis = sym.st_other & 0x3;
      if (type != STT_FUNC || sym.st_shndx == SHN_UNDEF) continue;
      if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
      if (vis != STV_DEFAULT && vis != STV_PROTECTED) continue;
      if (sym.st_name >= strings.sh_size) continue;
      const char* start = file.data() + strings.sh_offset + sym.st_name;
      // The length is bounded by the rest of the string table, so a name without a terminator
      // cannot run past it.
      const std::string name(start, strnlen(start, strings.sh_size - sym.st_name));
      if (CallableByName(name)) names->push_back(name);
    }
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(names->begin(), names->end());
    names->erase(std::unique(names->begin(), names->end()), names->end());
    return true;
  }
  *problem = "has no dynamic symbol table";
  return false;
}

}  // namespace

bool ExportedFunctions(const std::string& path, std::vector<std::string>* names, std::string* problem) {
  names->clear();
  std::string file;
  if (!ReadRegularFile(path, &file, problem)) return false;
  if (file.size() < EI_NIDENT || memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
    *problem = "is not an ELF file";
    return false;
  }
  // Only objects of this machine's byte order can be loaded at all.
  if (file[EI_DATA] != (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB)) {
    *problem = "is an ELF file of the other byte order";
    return false;
  }
  if (file[EI_CLASS] == ELFCLASS64) return ReadSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(file, names, problem);
  if (file[EI_CLASS] == ELFCLASS32) return ReadSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(file, names, problem);
  *problem = "is an ELF file of an unknown class";
  return false;
}

}  // namespace hostsim
