# Sourced by the example scripts: sets $slbtool to the slbtool of $KORVANE_BIN, else of the
# project's build/bin, else of the PATH, and stops the script when there is none.
slbtool=${KORVANE_BIN:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/bin}/slbtool
if [ ! -x "$slbtool" ]; then
  slbtool=$(command -v slbtool) || {
    echo "$0: slbtool is not built (cmake -S . -B build && cmake --build build)" >&2
    exit 1
  }
fi
