#!/usr/bin/env bash
# The tools outside their build tree, and their packages. Builds the programs and plug-ins alone
# (-DBUILD_TESTING=OFF, with GoogleTest and Google Benchmark out of reach, for the prefix /usr
# as a packager does) into build-install/ (and once more into build-minimal/ with pkg-config and
# libpng out of reach as well, so without cairo, fontconfig and libmicrohttpd), installs them into
# a scratch prefix whose path holds blanks and non-ASCII letters, and checks what a user and a
# plug-in writer get there, after checking that scripts/install-deps.sh calls no package
# manager once everything is installed:
#   - the layout, the headers of the explicit list and no other, each compiling on its own as
#     <korvane/NAME.h>;
#   - examples/plugin-hello, copied out of the tree, built against the prefix through
#     find_package and through pkg-config (its Makefile), run in the installed hostsim with its
#     answers script, its drawing compared with the golden one; its `cmake --install --prefix`
#     puts it under that prefix;
#   - a program linking the installed support and buffered-file libraries, with the compiler's
#     default standard and with C++11, which the targets' cxx_std_17 raises; the .pc the same;
#   - the installed umlkit showing the installed uml.slb, and slbtool listing it;
#   - the manual pages: mandoc -T lint clean, every host function of the headers in the
#     section 3 page, man finding the compressed pages under the prefix;
#   - the packages: korvane-addons, korvane-addons-dev and korvane-addons-dbgsym hold the
#     stripped installed tree between them, each file in the package it belongs to, and the
#     .tar.gz (named with the architecture) the same less the debug files; stripped programs
#     whose debug files match their build IDs; no Essential package among the Depends; lintian
#     -EvIL +pedantic with no error and no warning;
#   - a clean Debian root (mmdebstrap, with the compiler, CMake, make and pkg-config): each
#     package installs there with apt, works, and is purged, and the root is as it was.
# docs/packaging.md says more. Set KEEP_INSTALL_TEST=1 to keep the scratch folder.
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
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_INSTALL_PREFIX=/usr \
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


# The install folders as this build chose them: lib/<multiarch tuple> for the prefix /usr.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
libdir=$(cache_value CMAKE_INSTALL_LIBDIR)
plugindir=$(cache_value KORVANE_INSTALL_PLUGINDIR)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
if [ "$libdir" = "lib/$multiarch" ] && [ "$plugindir" = lib/korvane/plugins ]; then
  pass "the prefix /usr puts the libraries in lib/$multiarch, the plug-ins in $plugindir"
else
  fail "for the prefix /usr the libraries go to $libdir (not lib/$multiarch), the plug-ins to $plugindir"
fi

# A prefix with a blank and non-ASCII letters, which every consumer below must get through.
prefix="$work/pré fix"
cmake --install "$build" --prefix "$prefix" > "$work/install.log"
list_tree() { (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort); }
list_tree "$prefix" > "$work/installed.txt"
echo "40-install: $(wc -l < "$work/installed.txt") files installed"

# --- the layout -------------------------------------------------------------------------------
layout_failures=$failures
for f in bin/sldlibadd bin/blklibadd bin/slbtool bin/hostsim \
    $plugindir/umlkit.so $plugindir/samplecmds.so $plugindir/libmenus.so $plugindir/samplemini.o \
    $plugindir/uml.slb $plugindir/umlboxes.dxl $plugindir/libs/comp/comp.dxl \
    $plugindir/libs/map/map_WORLD.dxl \
    include/korvane/korvane_c_exposed.h include/korvane/korvane_tool_menu.h \
    include/korvane/ptrlist.h include/korvane/input_buffer.h \
    $libdir/libkorvane_hostapi.a $libdir/libkorvane_support.a $libdir/libkorvane_bufio.a \
    $libdir/cmake/Korvane/KorvaneConfig.cmake $libdir/cmake/Korvane/KorvaneConfigVersion.cmake \
    $libdir/pkgconfig/korvane-hostapi.pc $libdir/korvane/korvane-slidepng.so \
    share/man/man1/slbtool.1.gz share/man/man1/hostsim.1.gz share/man/man1/sldlibadd.1.gz \
    share/man/man1/blklibadd.1.gz share/man/man3/korvane_c_exposed.3.gz \
    share/doc/korvane-addons/copyright share/doc/korvane-addons/changelog.gz \
    share/doc/korvane-addons/README.md \
    share/doc/korvane-addons-dev/copyright share/doc/korvane-addons-dev/changelog.gz \
    share/doc/korvane-addons-dev/writing-a-plugin.md \
    share/doc/korvane-addons-dev/examples/plugin-hello/CMakeLists.txt; do
  grep -qxF "$f" "$work/installed.txt" || fail "$f is not installed"
done
if grep -E '^bin/bench|bench_' "$work/installed.txt"; then fail "benchmark helpers are installed"; fi
if grep -E '^share/man/.*[0-9]$' "$work/installed.txt"; then fail "uncompressed manual pages are installed"; fi
if grep -E '^lib/debug/' "$work/installed.txt"; then fail "debug files are installed without --strip"; fi
[ "$failures" = "$layout_failures" ] && pass "layout"

# The headers: exactly the delivered ones, all in include/korvane/; the project's own (the exit
# statuses of its programs, its version) stay out.
grep '^include/' "$work/installed.txt" | sed 's|^include/korvane/||' > "$work/headers.txt"
printf '%s\n' byteorder.h filehelpers.h fileio.h files.h input_buffer.h korvane_c_exposed.h \
  korvane_tool_menu.h lebytes.h output_buffer.h ptrlist.h runprog.h strutil.h tempnames.h \
  textescape.h utf8.h > "$work/headers-expected.txt"
if diff "$work/headers-expected.txt" "$work/headers.txt" > "$work/headers.diff"; then
  pass "the delivered headers and no other are in include/korvane/"
else
  cat "$work/headers.diff"; fail "the installed headers differ from the delivered ones (< expected, > installed)"
fi
# Each header compiles on its own as <korvane/NAME.h>, with only PREFIX/include on the include
# path; the host interface headers as C too.
headers_ok=1
while read -r h; do
  printf '#include <korvane/%s>\n' "$h" |
    c++ -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I "$prefix/include" -x c++ - \
    2> "$work/header.log" || { cat "$work/header.log"; fail "korvane/$h does not compile on its own"; headers_ok=0; }
done < "$work/headers.txt"
for h in korvane_c_exposed.h korvane_tool_menu.h; do
  printf '#include <korvane/%s>\n' "$h" |
    cc -std=c99 -pedantic -fsyntax-only -Wall -Wextra -Werror -I "$prefix/include" -x c - \
    2> "$work/header.log" || { cat "$work/header.log"; fail "$h does not compile as C"; headers_ok=0; }
done
[ "$headers_ok" = 1 ] && pass "every installed header compiles on its own as <korvane/NAME.h>"

# --- examples/plugin-hello, as a third party has it -------------------------------------------
cp -r examples/plugin-hello "$work/hello-src"
if cmake -S "$work/hello-src" -B "$work/hello-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
      > "$work/hello-cmake.log" 2>&1 &&
    cmake --build "$work/hello-cmake" >> "$work/hello-cmake.log" 2>&1 &&
    ctest --test-dir "$work/hello-cmake" --no-tests=error --output-on-failure >> "$work/hello-cmake.log" 2>&1; then
  pass "plugin-hello through find_package(Korvane): built, run in the installed hostsim, drawing as golden"
else
  cat "$work/hello-cmake.log"; fail "plugin-hello through find_package"
fi
# Its install follows the prefix it is given, whatever the Korvane package's own.
if cmake --install "$work/hello-cmake" --prefix "$work/other prefix" > "$work/hello-install.log" 2>&1 &&
    [ -f "$work/other prefix/lib/korvane/plugins/hello.so" ] &&
    [ ! -e "$prefix/$plugindir/hello.so" ]; then
  pass "plugin-hello's cmake --install --prefix P puts hello.so in P/lib/korvane/plugins"
else
  cat "$work/hello-install.log"; fail "plugin-hello's install does not follow --prefix"
fi
mkdir -p "$work/hello-pkgconfig"
if make -C "$work/hello-pkgconfig" -f "$work/hello-src/Makefile" \
      PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" check > "$work/hello-pkgconfig.log" 2>&1; then
  pass "plugin-hello through pkg-config (prefix \"$(basename "$prefix")\"): built, run in the installed hostsim, drawing as golden"
else
  cat "$work/hello-pkgconfig.log"; fail "plugin-hello through pkg-config"
fi
if ! grep -q '^\*Hello_line HELLO$' "$work/hello-pkgconfig/hello.mnu" 2>/dev/null; then
  fail "plugin-hello's HELLO_MENU wrote no tool menu"
fi

# --- the support and buffered-file libraries in another program -------------------------------
# With the compiler's default standard, and with C++11: the targets' cxx_std_17 must raise it.
expected=$(printf 'FIRST LINE\nSECOND LINE')
for standard in default 11; do
  args=()
  [ "$standard" = default ] || args=(-DCMAKE_CXX_STANDARD="$standard")
  if cmake -S tests/stages/40-install.d/consumer -B "$work/consumer-$standard" -DCMAKE_PREFIX_PATH="$prefix" \
        "${args[@]}" > "$work/consumer.log" 2>&1 &&
      cmake --build "$work/consumer-$standard" >> "$work/consumer.log" 2>&1 &&
      [ "$("$work/consumer-$standard/consumer" "$work/consumer-$standard/lines.txt")" = "$expected" ]; then
    pass "a program ($standard C++ standard) links Korvane::support and Korvane::bufio from the prefix"
  else
    cat "$work/consumer.log"; fail "the installed support and buffered-file libraries ($standard C++ standard)"
  fi
done
# The .pc's Cflags ask for C++17 too, after a consumer's own -std=c++11.
if flags=$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags korvane-hostapi) &&
    printf '#include <korvane/textescape.h>\nint main() { return EscapeControlBytes("a").size() == 1 ? 0 : 1; }\n' |
      eval 'c++ -std=c++11 -fsyntax-only -x c++ -' "$flags" 2> "$work/pc-std.log"; then
  pass "korvane-hostapi.pc's Cflags raise a C++11 compile to C++17"
else
  cat "$work/pc-std.log"; fail "korvane-hostapi.pc's Cflags (${flags:-}) leave a C++11 compile failing"
fi

# --- the installed plug-ins and programs together ---------------------------------------------
plugins=$prefix/$plugindir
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
  if grep -q 'slbtool extract' <<< "$(MANPATH=$prefix/share/man man -P cat slbtool 2>/dev/null)" &&
      grep -q 'ads_get_point2D' <<< "$(MANPATH=$prefix/share/man man -P cat 3 korvane_c_exposed 2>/dev/null)"; then
    pass "man finds the installed pages"
  else
    fail "man does not find the installed pages under $prefix/share/man"
  fi
fi

# --- packages ---------------------------------------------------------------------------------
# A package of another version from an earlier run would be found beside this one's.
rm -rf "$build/packages"
(cd "$build" && cpack > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; exit 1; }
version=$(cache_value CMAKE_PROJECT_VERSION)
pkgdir=$build/packages
deb_programs=$pkgdir/korvane-addons_${version}_$arch.deb
deb_dev=$pkgdir/korvane-addons-dev_${version}_$arch.deb
deb_dbgsym=$pkgdir/korvane-addons-dbgsym_${version}_$arch.deb
tgz=$pkgdir/korvane-addons-$version-$arch.tar.gz
for f in "$deb_programs" "$deb_dev" "$deb_dbgsym" "$tgz"; do
  [ -f "$f" ] || { ls "$pkgdir"; fail "cpack made no $(basename "$f")"; exit 1; }
done
pass "cpack made $(cd "$pkgdir" && ls *.deb *.tar.gz | tr '\n' ' ')"

# The packages hold the installed tree as `cmake --install --strip` lays it out, between them.
cmake --install "$build" --prefix "$work/stripped" --strip > "$work/install-strip.log"
list_tree "$work/stripped" > "$work/stripped.txt"
deb_files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort; }
for p in programs dev dbgsym; do
  v=deb_$p
  deb_files "${!v}" > "$work/deb-$p.txt"
done
LC_ALL=C sort "$work"/deb-*.txt > "$work/debs.txt"
if diff "$work/stripped.txt" "$work/debs.txt" > "$work/deb.diff"; then
  pass "the three .deb files hold every installed file once and nothing else"
else
  cat "$work/deb.diff"; fail "the .deb files' file lists differ from the installed tree (< installed, > .deb)"
fi
# Each file in its package.
misplaced=$(grep -vE "^(bin/|lib/korvane/plugins/|$libdir/korvane/|share/man/man1/|share/doc/korvane-addons/)" "$work/deb-programs.txt";
            grep -vE "^(include/korvane/|$libdir/|share/man/man3/|share/doc/korvane-addons-dev/)" "$work/deb-dev.txt";
            grep -vE '^(lib/debug/\.build-id/|share/doc/korvane-addons-dbgsym/)' "$work/deb-dbgsym.txt" || true)
if [ -z "$misplaced" ]; then
  pass "programs and plug-ins in korvane-addons, development files in -dev, debug files in -dbgsym"
else
  fail "files in the wrong package: $misplaced"
fi
tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort > "$work/tgz.txt"
if grep -vE '^(lib/debug/|share/doc/korvane-addons-dbgsym/)' "$work/stripped.txt" |
    diff - "$work/tgz.txt" > "$work/tgz.diff"; then
  pass "the .tar.gz holds every installed file but those of -dbgsym, and nothing else ($(basename "$tgz"))"
else
  cat "$work/tgz.diff"; fail "the .tar.gz's file list differs from the installed tree (< installed, > .tar.gz)"
fi

# Stripped programs and plug-ins, each with its debug file under its build ID.
mkdir -p "$work/deb-root"
for p in programs dev dbgsym; do v=deb_$p; dpkg-deb -x "${!v}" "$work/deb-root"; done
strip_failures=$failures
for f in bin/sldlibadd bin/blklibadd bin/slbtool bin/hostsim lib/korvane/plugins/umlkit.so \
    lib/korvane/plugins/samplecmds.so lib/korvane/plugins/libmenus.so \
    "$libdir/korvane/korvane-slidepng.so"; do
  elf=$work/deb-root/usr/$f
  # Sections read whole first: with pipefail, grep -q ending a pipe early would fail it.
  sections=$(readelf -S "$elf" 2> /dev/null)
  if grep -qE '\.debug_|\.symtab' <<< "$sections"; then fail "$f is not stripped"; fi
  id=$(readelf -n "$elf" 2> /dev/null | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
  debug=$work/deb-root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  if [ -z "$id" ] || [ ! -f "$debug" ] || ! grep -q '\.debug_info' <<< "$(readelf -S "$debug" 2> /dev/null)"; then
    fail "$f (build ID ${id:-none}) has no debug file in korvane-addons-dbgsym"
  fi
done
if grep -q '\.debug_' <<< "$(readelf -S "$work/deb-root/usr/lib/korvane/plugins/samplemini.o" \
      "$work/deb-root/usr/$libdir"/*.a 2> /dev/null)"; then
  fail "samplemini.o or a static library keeps debug sections"
fi
[ "$failures" = "$strip_failures" ] && pass "stripped binaries; their debug information in korvane-addons-dbgsym by build ID"
if "$work/deb-root/usr/bin/slbtool" verify "$work/deb-root/usr/lib/korvane/plugins/uml.slb" > /dev/null; then
  pass "the packaged slbtool verifies the packaged uml.slb"
else
  fail "the packaged programs do not run"
fi

# The control fields: dependencies without Essential packages, a description with one synopsis
# and no list separators.
depends=$(dpkg-deb -f "$deb_programs" Depends)
echo "40-install: Depends: $depends"
for dep in libc6 zlib1g; do
  grep -qE "(^|, )$dep( |,|$)" <<< "$depends" || fail "korvane-addons does not depend on $dep (Depends: $depends)"
done
essential=$(dpkg-query -W -f='${Package} ${Essential}\n' | awk '$2 == "yes" { print $1 }')
for p in programs dev dbgsym; do
  v=deb_$p
  for dep in $(dpkg-deb -f "${!v}" Depends | tr ',|' '\n\n' | awk '{ print $1 }' | sed 's/:.*//'); do
    if grep -qxF "$dep" <<< "$essential"; then fail "$(basename "${!v}") depends on the Essential package $dep"; fi
  done
  description=$(dpkg-deb -f "${!v}" Description)
  synopsis=$(head -1 <<< "$description")
  if grep -q ';' <<< "$description" || [ "$(grep -cxF " $synopsis" <<< "$description")" != 0 ]; then
    fail "$(basename "${!v}")'s description holds a ';' or repeats its synopsis: $description"
  fi
done
dev_depends=$(dpkg-deb -f "$deb_dev" Depends)
[ "$dev_depends" = "korvane-addons (= $version)" ] || fail "korvane-addons-dev depends on \"$dev_depends\""
maintainer=$(dpkg-deb -f "$deb_programs" Maintainer)
grep -qE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' <<< "$maintainer" || fail "the Maintainer \"$maintainer\" has no address"

# lintian, as strict as it goes; an error or a warning fails.
if command -v lintian > /dev/null; then
  if lintian -EvIL +pedantic --fail-on error,warning "$deb_programs" "$deb_dev" "$deb_dbgsym" \
      > "$work/lintian.txt" 2>&1; then
    pass "lintian -EvIL +pedantic: no error, no warning ($(grep -cE '^[IPX]: ' "$work/lintian.txt") notes)"
    grep -E '^[IPX]: ' "$work/lintian.txt" | sed 's/^/40-install: lintian note: /' || true
  else
    grep -E '^[A-Z]: ' "$work/lintian.txt"; fail "lintian reports errors or warnings"
  fi
else
  fail "lintian is missing (scripts/install-deps.sh installs it)"
fi

# --- a clean Debian root ----------------------------------------------------------------------
# A root of Debian's release of this machine with nothing but apt and what builds a plug-in,
# from this machine's apt sources. Each package installs there with apt, which fetches its
# dependencies, works, and purges; after the last purge the root holds what it held before.
bash "$top/tests/stages/40-install.d/clean-root.sh" "$work" "$deb_programs" "$deb_dev" "$deb_dbgsym" ||
  fail "the packages in a clean Debian root (above)"

if [ "$failures" != 0 ]; then
  echo "40-install: $failures checks failed" >&2
  exit 1
fi
echo "40-install: every check passed"
