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
# A standard stream that is closed when Wine starts is a descriptor that Wine takes for its own
# sockets: the program's writes to its "closed" standard output would go there and succeed, and
# with all three closed a program can hang Wine's server. So each closed one is opened here on
# the null device for reading only: it exists, and every write to it fails, as a write to a
# closed (invalid) handle fails on Windows. (Probing descriptor 2 cannot send its own complaint
# anywhere: it is the closed one.)
closed() {
  if [ "$1" = 2 ]; then
    ! (: >&2)
  else
    ! (: >&"$1") 2>/dev/null
  fi
}
for fd in 0 1 2; do
  if closed "$fd"; then
    case "$fd" in
      0) exec 0</dev/null ;;
      1) exec 1</dev/null ;;
      2) exec 2</dev/null ;;
    esac
  fi
done
# The first Wine program to run starts the Wine server and Wine's own system processes, and these
# keep that program's standard streams open for as long as they live: CTest, reading them, would
# wait for them after the test. So when no server runs yet, one is started here, away from those
# streams, with a program that starts the system processes; kept 10 s after its last program, it
# serves the whole run. (The server refuses to start when one is running: then nothing to do.)
if "$wineserver" -p10 </dev/null >/dev/null 2>&1; then
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
exec "$wine" "$@"
