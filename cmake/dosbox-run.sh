#!/bin/sh
# Runs a DOS program under DOSBox, headless, as a command on this machine: its standard output and
# standard error come out on ours and its exit status is ours.
#   dosbox-run.sh PROGRAM.EXE [ARGUMENTS...]
# DOSBox's shell captures neither handle 2 nor a status, so the program runs under RUN.COM (built
# from tests/dos/run.asm, found beside PROGRAM or named by TRIVELOX_DOS_LAUNCHER) in a folder of
# its own, mounted as drive C. TRIVELOX_DOSBOX_MEMORY=none runs DOSBox without its XMS, EMS and
# upper memory (no memory manager at all); by default DOSBox provides all three.
# TRIVELOX_DOSBOX_CPU=386 has DOSBox be a 386 (its cputype), which refuses the later processors'
# instructions; by default it takes the newest it has. TRIVELOX_DOSBOX names the DOSBox to run
# (by default `dosbox` on the PATH): cmake/dosbox-i386.sh's, say, whose x87 is the host's own.
# TRIVELOX_DOS_OUTPUT=console leaves the program's standard output on DOSBox's console (nothing
# of it comes out here); TRIVELOX_DOS_OUTPUT=refused gives it a file that refuses every write.
# The arguments become one line of DOSBox's start-up commands, so each must be one word in the
# characters that DOS hands to the program as they are: printable ASCII, without a blank (which
# splits the word), a line break (which starts a DOSBox command of its own), < > | (which
# redirect), % (which expands a variable) or ". The line holds 126 characters, as DOS's command
# line does. Anything else is refused with status 2 before DOSBox starts.
set -eu
export LC_ALL=C
program=$1
shift
name=$(basename "$program" | tr '[:lower:]' '[:upper:]')
refuse() {
  echo "dosbox-run.sh: argument $1 cannot be passed to DOS: $2" >&2
  exit 2
}
case ${TRIVELOX_DOS_OUTPUT:-} in
  "") line=" $name" ;;
  console) line=" /C $name" ;;
  refused) line=" /R $name" ;;
  *)
    echo "dosbox-run.sh: TRIVELOX_DOS_OUTPUT is console or refused, not '$TRIVELOX_DOS_OUTPUT'" >&2
    exit 2
    ;;
esac
position=0
for argument in "$@"; do
  position=$((position + 1))
  case $argument in
    "") refuse $position "it is empty" ;;
    *[!!-~]* | *[\<\>\|%\"]*)
      refuse $position "only printable ASCII without blanks, < > | % or \" is passed on" ;;
  esac
  line="$line $argument"
done
[ ${#line} -le 126 ] || refuse $position "the command line is longer than DOS's 126 characters"
launcher=${TRIVELOX_DOS_LAUNCHER:-$(dirname "$program")/RUN.COM}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$program" "$folder/$name"
cp "$launcher" "$folder/RUN.COM"
memory=true
[ "${TRIVELOX_DOSBOX_MEMORY:-}" != none ] || memory=false
cat >"$folder/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=dynamic
cycles=max
cputype=${TRIVELOX_DOSBOX_CPU:-auto}
[dos]
xms=$memory
ems=$memory
umb=$memory
[autoexec]
mount c "$folder"
c:
RUN.COM$line
exit
CONF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "${TRIVELOX_DOSBOX:-dosbox}" \
  -conf "$folder/dosbox.conf" -exit >"$folder/dosbox.log" 2>&1 </dev/null || true
[ -f "$folder/OUT1.BIN" ] && cat "$folder/OUT1.BIN"
[ -f "$folder/OUT2.BIN" ] && cat "$folder/OUT2.BIN" >&2
status=$(cat "$folder/STATUS.TXT" 2>/dev/null | tr -d '\r') || status=""
case $status in
  "exit "*) exit "${status#exit }" ;;
esac
echo "dosbox-run.sh: $name did not end with a status (${status:-no STATUS.TXT}); DOSBox said:" >&2
cat "$folder/dosbox.log" >&2
exit 125
