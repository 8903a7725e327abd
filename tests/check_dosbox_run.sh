#!/bin/sh
# cmake/dosbox-run.sh passes its arguments to the DOS program and nothing else to DOSBox: an
# argument that would start a DOSBox command (a line break), redirect, expand a variable, split
# or not fit DOS's command line is refused with status 2 and one line, and DOSBox never starts.
# DOSBox is a stand-in that keeps the start-up commands it is given and ends the program at once.
#   check_dosbox_run.sh SOURCE_DIR
set -u
runner=$1/cmake/dosbox-run.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
: >"$scratch/TVTRACE.EXE"
: >"$scratch/RUN.COM"
cat >"$scratch/dosbox" <<'SHIM'
#!/bin/sh
# -conf FILE -exit: keeps FILE's start-up commands, and the program ends with status 0.
sed -n '/^\[autoexec\]$/,$p' "$2" >>"$RECORD"
printf 'exit 0\r\n' >"$(dirname "$2")/STATUS.TXT"
SHIM
chmod +x "$scratch/dosbox"
export TRIVELOX_DOSBOX="$scratch/dosbox" RECORD="$scratch/record"
failures=0
fail() {
  echo "$1"
  failures=$((failures + 1))
}

# Passed: the start-up commands are the launcher's line alone, the arguments as they were.
rm -f "$RECORD"
"$runner" "$scratch/TVTRACE.EXE" --frames 0:1 '-x=a/b\c;d' >/dev/null 2>"$scratch/err"
status=$?
expected=$(printf '[autoexec]\nmount c "X"\nc:\nRUN.COM TVTRACE.EXE --frames 0:1 -x=a/b\\c;d\nexit')
recorded=$(sed 's/^mount c ".*"$/mount c "X"/' "$RECORD" 2>/dev/null)
[ $status -eq 0 ] || fail "plain arguments: status $status, $(cat "$scratch/err")"
[ "$recorded" = "$expected" ] || fail "plain arguments: DOSBox was given: $recorded"

# The longest line that fits DOS's 126 characters (" TVTRACE.EXE --frames " and 104 more) is
# passed; one character more is refused.
fits=$(printf '%0104d' 0)
rm -f "$RECORD"
"$runner" "$scratch/TVTRACE.EXE" --frames "$fits" >/dev/null 2>"$scratch/err"
status=$?
[ $status -eq 0 ] || fail "a line of 126 characters: status $status, $(cat "$scratch/err")"
grep -qx "RUN.COM TVTRACE.EXE --frames $fits" "$RECORD" 2>/dev/null ||
  fail "a line of 126 characters: DOSBox was given: $(cat "$RECORD" 2>/dev/null)"

long=$(printf '%0120d' 0)
tab=$(printf '\t')
escape=$(printf '\033')
high=$(printf '\377')
for argument in "0:1
mount d /" "0:1$(printf '\r')echo" "x|more" "x>OUT1.BIN" "x<NUL" "%PATH%" 'a"b' "a b" "a${tab}b" \
  "" "${escape}[2J" "$high" "$long" "${fits}0"; do
  rm -f "$RECORD"
  "$runner" "$scratch/TVTRACE.EXE" --frames "$argument" >"$scratch/out" 2>"$scratch/err"
  status=$?
  shown=$(printf '%s' "$argument" | od -An -tx1 | tr -d ' \n' | head -c 40)
  [ $status -eq 2 ] || fail "argument '$shown': status $status, not 2"
  [ ! -e "$RECORD" ] || fail "argument '$shown': DOSBox ran: $(cat "$RECORD")"
  [ "$(wc -l <"$scratch/err")" -eq 1 ] && grep -q '^dosbox-run.sh: argument 2 cannot be passed' \
    "$scratch/err" || fail "argument '$shown': not one line naming it: $(cat "$scratch/err")"
  [ ! -s "$scratch/out" ] || fail "argument '$shown': standard output: $(cat "$scratch/out")"
done
[ $failures -eq 0 ] || exit 1
echo "dosbox-run.sh passed its arguments and refused the rest"
