#!/usr/bin/env bash
# The tools outside their build tree. Builds the programs and plug-ins alone
# (-DBUILD_TESTING=OFF, with GoogleTest and Google Benchmark out of reach) into
# build-install/ (and once more into build-minimal/ with pkg-config and libpng out of reach as
# well, so without cairo, fontconfig and libmicrohttpd), installs them into a scratch prefix and
# checks what a user and a plug-in writer get there, after checking that scripts/install-deps.sh calls no package manager once
# everything is installed:
#   - the layout, and every installed header compiling on its own;
#   - examples/plugin-hello, copied out of the tree, built against the prefix through
#     find_package and through pkg-config, and run in the installed hostsim with its answers
#     script, its drawing compared with the golden one;
#   - a program linking the installed support and buffered-file libraries;
#   - the installed umlkit showing the installed uml.slb, and slbtool listing it;
#   - the manual pages: mandoc -T lint clean, every host function of the headers in the
#     section 3 page, man finding them under the prefix;
#   - the .deb and the .tar.gz: their file lists are the installed tree, the .deb names its
#     dependencies, and the packaged programs run.
# Set KEEP_INSTALL_TEST=1 to keep the scratch folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-install.XXXXXX")
if [ "${KEEP_INSTALL_TEST:-0}" = 1 ]; then
  echo "40-install: scratch folder $work"
else
  trap 'rm -rf "$work"' EXIT
fi
failures=0
fail() { echo "40-install: FAILED: $*" >&2; failures=$((failures + 1)); }
pass() { echo "40-install: ok: $*"; }

# --- no package manager when everything is there --------------------------------------------
# tests/run.sh has installed whatever was missing; a second run must not call apt-get.
mkdir -p "$work/no-apt"
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "$0 $*" >> "%s/no-apt/called"\nexit 1\n' "$work" > "$work/no-apt/$tool"
  chmod +x "$work/no-apt/$tool"
done
if PATH=$work/no-apt:$PATH bash scripts/install-deps.sh > "$work/deps.log" 2>&1 && [ ! -e "$work/no-apt/called" ]; then
  pass "scripts/install-deps.sh runs no package manager when every package is installed"
else
  cat "$work/deps.log" "$work/no-apt/called" 2>/dev/null; fail "scripts/install-deps.sh called a package manager"
fi

# --- a build without the test stack ---------------------------------------------------------
build=$top/build-install
cmake -S . -B "$build" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "BUILD_TESTING=OFF configure"; exit 1; }
cmake --build "$build" -j "$jobs" > "$work/build.log" 2>&1 || { tail -40 "$work/build.log"; fail "BUILD_TESTING=OFF build"; exit 1; }
if [ -d "$build/tests" ] || [ -d "$build/bench" ] || [ -d "$build/fuzz" ]; then
  fail "BUILD_TESTING=OFF still configured tests, fuzz targets or benchmarks"
else
  pass "BUILD_TESTING=OFF configures and builds without GoogleTest and Google Benchmark"
fi

# --- the programs with nothing but a compiler, CMake, zlib and nlohmann-json ----------------
# pkg-config and libpng out of reach: no cairo, fontconfig or libmicrohttpd either. slbtool then
# draws SVG pictures only, and says so when a PNG is asked for; hostsim serve says it is left out.
minimal=$top/build-minimal
if cmake -S . -B "$minimal" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON > "$work/minimal-configure.log" 2>&1 &&
    cmake --build "$minimal" -j "$jobs" > "$work/minimal-build.log" 2>&1; then
  missing=""
  for f in bin/sldlibadd bin/blklibadd bin/slbtool bin/hostsim plugins/umlkit.so \
      plugins/samplecmds.so plugins/libmenus.so plugins/samplemini.o plugins/uml.slb \
      plugins/umlboxes.dxl plugins/libs/elec/electric.dxl; do
    [ -e "$minimal/$f" ] || missing="$missing $f"
  done
  links=$(ldd "$minimal/bin/slbtool" "$minimal/bin/hostsim" | grep -E 'cairo|png|fontconfig' || true)
  first=$("$minimal/bin/slbtool" list "$minimal/plugins/uml.slb" | awk 'NR == 2 { print $1 }')
  if [ -n "$missing" ] || [ -n "$links" ]; then
    fail "the minimal build lacks$missing or links $links"
  elif "$minimal/bin/slbtool" render "$minimal/plugins/uml.slb" "$first" "$work/m.png" \
        2> "$work/m.err" || [ -e "$work/m.png" ] || ! grep -q "built without PNG pictures" "$work/m.err"; then
    cat "$work/m.err"; fail "the minimal slbtool did not refuse a PNG picture with its message"
  elif ! "$minimal/bin/slbtool" render "$minimal/plugins/uml.slb" "$first" "$work/m.svg" > /dev/null 2>&1 ||
      ! grep -q "<svg" "$work/m.svg"; then
    fail "the minimal slbtool drew no SVG picture"
  elif "$minimal/bin/hostsim" serve > /dev/null 2> "$work/m-serve.err" ||
      ! grep -q "libmicrohttpd-dev" "$work/m-serve.err"; then
    cat "$work/m-serve.err"; fail "the minimal hostsim serve did not say it is left out"
  else
    pass "BUILD_TESTING=OFF with pkg-config and libpng out of reach builds every program and plug-in"
  fi
else
  tail -40 "$work/minimal-configure.log" "$work/minimal-build.log"; fail "the minimal build"
fi

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log"
(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) > "$work/installed.txt"
echo "40-install: $(wc -l < "$work/installed.txt") files installed"

# --- the layout -------------------------------------------------------------------------------
layout_failures=$failures
for f in bin/sldlibadd bin/blklibadd bin/slbtool bin/hostsim \
    lib/korvane/plugins/umlkit.so lib/korvane/plugins/samplecmds.so \
    lib/korvane/plugins/libmenus.so lib/korvane/plugins/samplemini.o lib/korvane/plugins/uml.slb \
    lib/korvane/plugins/umlboxes.dxl lib/korvane/plugins/libs/comp/comp.dxl \
    lib/korvane/plugins/libs/map/map_WORLD.dxl \
    include/korvane/korvane_c_exposed.h include/korvane/korvane_tool_menu.h \
    include/korvane/support/ptrlist.h include/korvane/bufio/input_buffer.h \
    lib/libkorvane_hostapi.a lib/libkorvane_support.a lib/libkorvane_bufio.a \
    lib/cmake/Korvane/KorvaneConfig.cmake lib/cmake/Korvane/KorvaneConfigVersion.cmake \
    lib/pkgconfig/korvane-hostapi.pc \
    share/man/man1/slbtool.1 share/man/man1/hostsim.1 share/man/man1/sldlibadd.1 \
    share/man/man1/blklibadd.1 share/man/man3/korvane_c_exposed.3 \
    share/doc/korvane-addons/copyright share/doc/korvane-addons/README.md \
    share/doc/korvane-addons/writing-a-plugin.md \
    share/doc/korvane-addons/examples/plugin-hello/CMakeLists.txt; do
  grep -qxF "$f" "$work/installed.txt" || fail "$f is not installed"
done
if grep -E '^bin/bench|bench_' "$work/installed.txt"; then fail "benchmark helpers are installed"; fi
[ "$failures" = "$layout_failures" ] && pass "layout"

# Each header compiles on its own, with only its own folder on the include path; the host
# interface headers as C too.
inc=$prefix/include/korvane
headers_ok=1
while read -r h; do
  printf '#include "%s"\n' "$(basename "$h")" |
    c++ -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I "$(dirname "$h")" -x c++ - \
    2> "$work/header.log" || { cat "$work/header.log"; fail "$h does not compile on its own"; headers_ok=0; }
done < <(find "$inc" -name '*.h' | sort)
for h in korvane_c_exposed.h korvane_tool_menu.h; do
  printf '#include "%s"\n' "$h" | cc -std=c99 -pedantic -fsyntax-only -Wall -Wextra -Werror -I "$inc" -x c - \
    2> "$work/header.log" || { cat "$work/header.log"; fail "$h does not compile as C"; headers_ok=0; }
done
[ "$headers_ok" = 1 ] && pass "every installed header compiles on its own"

# --- examples/plugin-hello, as a third party has it -------------------------------------------
cp -r examples/plugin-hello "$work/hello-src"
if cmake -S "$work/hello-src" -B "$work/hello-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
      > "$work/hello-cmake.log" 2>&1 &&
    cmake --build "$work/hello-cmake" >> "$work/hello-cmake.log" 2>&1 &&
    ctest --test-dir "$work/hello-cmake" --output-on-failure >> "$work/hello-cmake.log" 2>&1; then
  pass "plugin-hello through find_package(Korvane): built, run in the installed hostsim, drawing as golden"
else
  cat "$work/hello-cmake.log"; fail "plugin-hello through find_package"
fi
mkdir -p "$work/hello-pkgconfig"
if make -C "$work/hello-pkgconfig" -f "$work/hello-src/Makefile" \
      PKG_CONFIG_PATH="$prefix/lib/pkgconfig" check > "$work/hello-pkgconfig.log" 2>&1; then
  pass "plugin-hello through pkg-config: built, run in the installed hostsim, drawing as golden"
else
  cat "$work/hello-pkgconfig.log"; fail "plugin-hello through pkg-config"
fi
if ! grep -q '^\*Hello_line HELLO$' "$work/hello-pkgconfig/hello.mnu" 2>/dev/null; then
  fail "plugin-hello's HELLO_MENU wrote no tool menu"
fi

# --- the support and buffered-file libraries in another program -------------------------------
if cmake -S tests/stages/install-consumer -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
      > "$work/consumer.log" 2>&1 && cmake --build "$work/consumer" >> "$work/consumer.log" 2>&1 &&
    [ "$("$work/consumer/consumer" "$work/consumer/lines.txt")" = "$(printf 'FIRST LINE\nSECOND LINE')" ]; then
  pass "a program links Korvane::support and Korvane::bufio from the prefix"
else
  cat "$work/consumer.log"; fail "the installed support and buffered-file libraries"
fi

# --- the installed plug-ins and programs together ---------------------------------------------
plugins=$prefix/lib/korvane/plugins
mkdir -p "$work/uml" && cd "$work/uml"
# installed_run NAME ANSWERS PLUGIN COMMAND TYPE: the installed hostsim runs the installed
# plug-in's command with the plug-in folder as the host's; true when it warned of nothing and
# its drawing NAME.json holds an entity of TYPE.
installed_run() {
  printf "$2" > "$1.ans"
  "$prefix/bin/hostsim" --host-dir "$plugins" --answers "$1.ans" --drawing "$1.json" \
      "$plugins/$3.so" "$4" > "$1.log" 2>&1 &&
    ! grep -q 'warning' "$1.log" && grep -q "\"type\":\"$5\"" "$1.json"
}
if installed_run arrow 'pick WA1\npoint 0,0\npoint 80,30\n' umlkit UML_ARROWSLIB solid; then
  pass "hostsim --host-dir PREFIX/lib/korvane/plugins finds uml.slb for the installed umlkit"
else
  cat arrow.log; fail "the installed umlkit and uml.slb"
fi
"$prefix/bin/slbtool" list "$plugins/uml.slb" > list.txt 2>&1 || true
if grep -q '^WA1 ' list.txt && grep -q '^10 members' list.txt &&
    "$prefix/bin/slbtool" verify "$plugins/uml.slb" > /dev/null; then
  pass "the installed slbtool lists and verifies the installed uml.slb"
else
  cat list.txt; fail "slbtool list of the installed uml.slb"
fi
if installed_run server 'pick SERVER\npoint 0,0\ndefault\ndefault\n' libmenus COMPUTING insert; then
  pass "the installed libmenus' COMPUTING browses the installed libs/comp/comp.dxl"
else
  cat server.log; fail "BLOCKLIB of the installed block libraries"
fi
cd "$top"

# --- manual pages -----------------------------------------------------------------------------
# Every message counts but a cross-reference to a page that this machine's mandoc database
# does not have yet (our own pages among them).
if command -v mandoc > /dev/null; then
  mandoc -T lint -W style docs/man/* 2>&1 |
    grep -v -e 'referenced manual not found' -e 'mandoc.db' > "$work/lint.txt" || true
  if [ -s "$work/lint.txt" ]; then cat "$work/lint.txt"; fail "mandoc -T lint"; else pass "manual pages lint clean"; fi
else
  fail "mandoc is missing (scripts/install-deps.sh installs it)"
fi
missing=$(grep -ohE '\b(ads_[A-Za-z0-9_]+|korvane_[a-z_]+) *\(' hostapi/korvane_c_exposed.h \
            hostapi/korvane_tool_menu.h | sed 's/ *($//' | sort -u |
          while read -r fn; do grep -qE "^\.(It Ft .* )?Fn $fn( |$)" docs/man/korvane_c_exposed.3 || echo "$fn"; done)
if [ -n "$missing" ]; then fail "korvane_c_exposed.3 does not describe: $missing"; else pass "korvane_c_exposed.3 describes every function of the headers"; fi
if command -v man > /dev/null; then
  if MANPATH=$prefix/share/man man -P cat slbtool 2>/dev/null | grep -q 'slbtool extract' &&
      MANPATH=$prefix/share/man man -P cat 3 korvane_c_exposed 2>/dev/null | grep -q 'ads_get_point2D'; then
    pass "man finds the installed pages"
  else
    fail "man does not find the installed pages under $prefix/share/man"
  fi
fi

# --- packages ---------------------------------------------------------------------------------
# A package of another version from an earlier run would be found beside this one's.
rm -rf "$build/packages"
(cd "$build" && cpack -G "DEB;TGZ" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; exit 1; }
deb=$(ls "$build"/packages/*.deb)
tgz=$(ls "$build"/packages/*.tar.gz)
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort > "$work/deb.txt"
if diff "$work/installed.txt" "$work/deb.txt" > "$work/deb.diff"; then
  pass "the .deb holds every installed file and nothing else ($(basename "$deb"))"
else
  cat "$work/deb.diff"; fail "the .deb's file list differs from the installed tree (< installed, > .deb)"
fi
tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/||' | sort > "$work/tgz.txt"
if diff "$work/installed.txt" "$work/tgz.txt" > "$work/tgz.diff"; then
  pass "the .tar.gz holds every installed file and nothing else ($(basename "$tgz"))"
else
  cat "$work/tgz.diff"; fail "the .tar.gz's file list differs from the installed tree (< installed, > .tar.gz)"
fi
depends=$(dpkg-deb -f "$deb" Depends)
for dep in gzip coreutils libc6 zlib1g; do
  grep -qE "(^|, )$dep( |,|$)" <<< "$depends" || fail "the .deb does not depend on $dep (Depends: $depends)"
done
echo "40-install: Depends: $depends"
dpkg-deb -x "$deb" "$work/deb-root"
if "$work/deb-root/usr/bin/slbtool" verify "$work/deb-root/usr/lib/korvane/plugins/uml.slb" > /dev/null; then
  pass "the packaged slbtool verifies the packaged uml.slb"
else
  fail "the packaged programs do not run"
fi

if [ "$failures" != 0 ]; then
  echo "40-install: $failures checks failed" >&2
  exit 1
fi
echo "40-install: every check passed"
