#!/bin/sh
# Runs a Windows program of the cross build under Wine: CMake's emulator for the MinGW target.
# Debian's wine64 package has its loader in /usr/lib/wine; the wine package puts wine on PATH.
# WINEPREFIX comes from the environment; Wine's debug messages are off unless WINEDEBUG asks.
set -e
if [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64
  wineserver=/usr/lib/wine/wineserver
else
  wine=$(command -v wine64 || command -v wine)
  wineserver=$(command -v wineserver)
fi
export WINEDEBUG="${WINEDEBUG:--all}"
# The first Wine program to run starts the Wine server, which keeps that program's standard
# streams open for as long as it lives: CTest, reading them, would wait for the server after
# every test. Started here first, away from those streams and kept 10 s after its last program,
# one server serves the whole run. (It refuses to start when one is running: nothing to do.)
"$wineserver" -p10 </dev/null >/dev/null 2>&1 || true
exec "$wine" "$@"
