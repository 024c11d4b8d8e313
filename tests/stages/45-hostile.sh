#!/usr/bin/env bash
# hostsim serve under hostile neighbours on this machine (loopback only, bounded in count and
# time): while 1,000 connections send slow headers, hold event streams they never read or read
# slowly, and send request lines and bodies without end, the controlling page's requests must be
# answered within 100 ms at the 99th percentile and the server must grow by less than 64 MiB
# over its idle size (VmRSS and VmHWM from /proc). HOSTILE_SECONDS sets the time (10 by
# default; docs/safety.md has the 30 s figures). Fails when a goal is missed.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
seconds=${HOSTILE_SECONDS:-10}
hostsim=$build/bin/hostsim
plugin=$build/tests/test-plugins/serve_crash_plugin.so
if [ ! -x "$hostsim" ] || [ ! -e "$plugin" ]; then
  echo "45-hostile: $hostsim or $plugin is missing (build first)" >&2
  exit 1
fi
if ! "$hostsim" serve --help > /dev/null 2>&1; then
  echo "45-hostile: this hostsim has no browser host (scripts/install-deps.sh installs libmicrohttpd-dev)" >&2
  exit 1
fi
# The clients hold more than 2,100 connections at once, the server as many: raise the soft limit
# of open files where the hard one allows.
want=8192
hard=$(ulimit -Hn)
if [ "$hard" != unlimited ] && [ "$hard" -lt "$want" ]; then want=$hard; fi
ulimit -Sn "$want"
if [ "$(ulimit -Sn)" -lt 4096 ]; then
  echo "45-hostile: the open-files limit is $(ulimit -Sn); the hostile clients need 4096" >&2
  exit 1
fi
timeout $((seconds + 90)) node "$top/tests/hostile/hostile.mjs" "$hostsim" "$plugin" "$seconds" 1000
echo "45-hostile: the page was answered in time for ${seconds} s under 1,000 hostile connections"
