# Writes OUTPUT, a C++ source that holds each of the files in INPUTS (a ;-list of NAME=PATH,
# where PATH may be PATH1+PATH2+..., the files joined in that order) as a constant NAME: the
# page of hostsim serve, embedded when the program is built.
set(out "// Written by hostsim/serve/embed.cmake from hostsim/web/: do not edit.\n#include \"web_assets.h\"\n\nnamespace hostsim {\n")
foreach(entry ${INPUTS})
  string(REPLACE "=" ";" entry ${entry})
  list(GET entry 0 name)
  list(GET entry 1 paths)
  string(REPLACE "+" ";" paths ${paths})
  set(hex "")
  foreach(path ${paths})
    file(READ ${path} part HEX)
    string(APPEND hex "${part}")
  endforeach()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND out "\nconst char ${name}[] = {${bytes} 0};\n")
endforeach()
string(APPEND out "\n}  // namespace hostsim\n")
file(WRITE ${OUTPUT} "${out}")
