#!/bin/sh
# Runs a test program of the Windows build under Wine, its Wine files in the build folder:
#   run_under_wine.sh PROGRAM.exe [ARGS...]
# Exit status 77 (skipped) when the program or wine is missing.
exe=$1
shift
if [ ! -f "$exe" ]; then
  echo "skipped: no $exe (./kw windows builds it)"
  exit 77
fi
if ! command -v wine >/dev/null 2>&1; then
  echo "skipped: no wine to run $exe"
  exit 77
fi
export WINEPREFIX="${WINEPREFIX:-$(dirname "$exe")/wine}" WINEDEBUG=-all
# Wine's own services are started apart, or they would hold this run's output open.
wine cmd /c exit </dev/null >/dev/null 2>&1
exec wine "$exe" "$@" </dev/null
