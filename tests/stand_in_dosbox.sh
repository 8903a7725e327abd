#!/usr/bin/env bash
# A stand-in for DOSBox in a planted download (check_dist_planted.sh), started by
# cmake/dosbox-run.sh as `stand_in_dosbox.sh -conf FILE -exit`. From FILE's start-up commands it
# takes the folder mounted as drive C and the program that RUN.COM starts there, and does what
# RUN.COM would have that program do: the program is a stand-in too, a text file whose first line
# is its header (MZ), its second "exit N", the status it ends with, and the rest what it writes on
# standard output. That goes to OUT1.BIN in DOS text (each line ended CR LF), the status to
# STATUS.TXT, whatever the program's arguments.
set -eu
conf=""
while [ $# -gt 0 ]; do
  case $1 in
    -conf) conf=$2 && shift ;;
  esac
  shift
done
[ -n "$conf" ] || {
  echo "stand_in_dosbox.sh: no -conf FILE" >&2
  exit 1
}
folder=$(sed -n 's/^mount c "\(.*\)"$/\1/p' "$conf")
program=$(sed -n 's/^RUN\.COM\( \/[CR]\)\{0,1\} \([^ ]*\).*/\2/p' "$conf")
[ -n "$folder" ] && [ -f "$folder/$program" ] || {
  echo "stand_in_dosbox.sh: no program to run in $conf" >&2
  exit 1
}
sed -n '3,$ s/$/\r/p' "$folder/$program" >"$folder/OUT1.BIN"
sed -n '2 s/$/\r/p' "$folder/$program" >"$folder/STATUS.TXT"
