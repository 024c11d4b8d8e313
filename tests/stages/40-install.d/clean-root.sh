#!/usr/bin/env bash
# clean-root.sh WORK PROGRAMS.deb DEV.deb DBGSYM.deb: the packages in a clean Debian root
# (tests/stages/40-install.sh runs it). Makes WORK/root with mmdebstrap (Debian's release of
# this machine, from its apt sources: essential packages, apt, and the compiler, CMake, make and
# pkg-config that a plug-in writer has), then, inside it, as root:
#   1. installs korvane-addons alone with apt, which fetches its dependencies; the programs and
#      plug-ins run, and slbtool draws a PNG picture with its painter module;
#   2. installs korvane-addons-dev; the example plug-in, copied from its installed documents,
#      builds and passes its test with CMake and with its Makefile, and a program links the
#      support libraries, all with nothing but what the packages installed;
#   3. purges korvane-addons-dev, then installs and purges korvane-addons-dbgsym: each time the
#      root is as it was with korvane-addons alone, which still runs;
#   4. purges korvane-addons with its dependencies: the root is as it was before step 1.
# Exits non-zero when a step fails.
set -euo pipefail
work=$1 programs=$2 dev=$3 dbgsym=$4
top=$(cd "$(dirname "$0")/../../.." && pwd)
root=$work/root
step() { echo "40-install: clean root: $*"; }
bad() { echo "40-install: FAILED: clean root: $*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || bad "needs root (chroot, apt inside it)"
command -v mmdebstrap > /dev/null || bad "mmdebstrap is missing (scripts/install-deps.sh installs it)"
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && sources+=("$f")
done
step "mmdebstrap $suite with g++, cmake, make, pkgconf"
if ! mmdebstrap --variant=apt --mode=root --include=g++,cmake,make,pkgconf "$suite" "$root" \
      "${sources[@]}" > "$work/mmdebstrap.log" 2>&1; then
  tail -20 "$work/mmdebstrap.log"; bad "mmdebstrap"
fi

# inroot CMD...: runs CMD in the root, in mount and process namespaces of its own (its /proc
# goes away with it), with a plain environment.
inroot() {
  unshare --mount --pid --fork --mount-proc="$root/proc" chroot "$root" /usr/bin/env -i \
    PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
# What the root holds, but for the logs, caches, apt's and dpkg's state and the scratch folders.
snapshot() {
  inroot find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /run \
      -o -path /root -o -path /var/log -o -path /var/cache -o -path /var/lib/apt \
      -o -path /var/lib/dpkg -o -path /etc/ld.so.cache \) -prune -o -print | LC_ALL=C sort > "$1"
}
same_as() {
  snapshot "$work/now.txt"
  diff "$1" "$work/now.txt" > "$work/root.diff" || { cat "$work/root.diff"; bad "$2"; }
}

mkdir -p "$root/tmp/debs"
cp "$programs" "$dev" "$dbgsym" "$root/tmp/debs/"
inroot apt-get update -qq > "$work/root-update.log" 2>&1 || { cat "$work/root-update.log"; bad "apt-get update"; }
snapshot "$work/before.txt"

apt_do() {
  inroot apt-get "$@" -y -q > "$work/apt.log" 2>&1 || { tail -30 "$work/apt.log"; bad "apt-get $*"; }
}
step "apt-get install korvane-addons"
apt_do install "/tmp/debs/$(basename "$programs")"
inroot dpkg-query -W -f='${Status}\n' korvane-addons-dev 2> /dev/null | grep -q 'ok installed' &&
  bad "korvane-addons pulled korvane-addons-dev in"
works() {
  inroot slbtool verify /usr/lib/korvane/plugins/uml.slb > /dev/null || bad "slbtool verify of the installed uml.slb ($1)"
  # A PNG picture loads the painter module, which links cairo, fontconfig and libpng.
  inroot slbtool render /usr/lib/korvane/plugins/uml.slb WA1 /tmp/wa1.png > "$work/root-png.log" 2>&1 &&
    [ "$(head -c 8 "$root/tmp/wa1.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    { cat "$work/root-png.log"; bad "slbtool render of a PNG picture ($1)"; }
  printf 'pick WA1\npoint 0,0\npoint 80,30\n' > "$root/tmp/arrow.ans"
  inroot sh -c 'cd /tmp && hostsim --host-dir /usr/lib/korvane/plugins --answers arrow.ans \
      --drawing arrow.json /usr/lib/korvane/plugins/umlkit.so UML_ARROWSLIB' > "$work/root-run.log" 2>&1 &&
    grep -q '"type":"solid"' "$root/tmp/arrow.json" || { cat "$work/root-run.log"; bad "hostsim with the installed umlkit ($1)"; }
}
works "korvane-addons alone"
snapshot "$work/with-programs.txt"

step "apt-get install korvane-addons-dev; the example plug-in from its installed documents"
apt_do install "/tmp/debs/$(basename "$dev")"
cp -r "$top/tests/stages/40-install.d/consumer" "$root/root/consumer"
# The walk of writing-a-plugin.md with the package under /usr: no prefix to name.
inroot sh -ec '
  cp -r /usr/share/doc/korvane-addons-dev/examples/plugin-hello /root/hello
  cd /root/hello
  cmake -S . -B build
  cmake --build build
  ctest --test-dir build --no-tests=error --output-on-failure
  mkdir /root/hello-make && cd /root/hello-make
  make -f /root/hello/Makefile check
  cmake -S /root/consumer -B /root/consumer/build
  cmake --build /root/consumer/build
  [ "$(/root/consumer/build/consumer /root/lines.txt)" = "$(printf "FIRST LINE\nSECOND LINE")" ]
' > "$work/root-dev.log" 2>&1 || { cat "$work/root-dev.log"; bad "the example plug-in or the consumer built against korvane-addons-dev"; }
step "purge korvane-addons-dev"
apt_do purge korvane-addons-dev
same_as "$work/with-programs.txt" "purging korvane-addons-dev left or took files (< with korvane-addons alone, > now)"
works "after purging korvane-addons-dev"

step "apt-get install, then purge korvane-addons-dbgsym"
apt_do install "/tmp/debs/$(basename "$dbgsym")"
id=$(readelf -n "$root/usr/bin/slbtool" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
[ -f "$root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] || bad "no debug file for slbtool's build ID $id"
apt_do purge korvane-addons-dbgsym
same_as "$work/with-programs.txt" "purging korvane-addons-dbgsym left or took files (< with korvane-addons alone, > now)"

step "purge korvane-addons with the dependencies it brought"
apt_do purge --autoremove korvane-addons
same_as "$work/before.txt" "the root after purging differs from the root before (< before, > now)"
echo "40-install: ok: each package installs, works and purges in a clean $suite root"
