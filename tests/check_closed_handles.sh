#!/bin/sh
# The Windows programs under Wine, started as from a Unix shell with standard streams closed:
# a closed standard output is a failed write (the tools' status 3), never a silent success or a
# hang, as a closed (invalid) handle is on Windows; the benchmark completes with status 0.
# Usage: check_closed_handles.sh RUNNER TRACE VERIFY TRIVELOX
runner=$1 trace=$2 verify=$3 trivelox=$4
err=$(mktemp)
failures=0

# check NAME CLOSED STATUS FRAGMENT PROGRAM [ARG]...: CLOSED is out+in, out+err, err+in or all;
# FRAGMENT ("": none) must be in standard error when it is open.
check() {
  name=$1 closed=$2 expected=$3 fragment=$4
  shift 4
  : >"$err"
  case $closed in
    out+in) "$runner" "$@" >&- <&- 2>"$err" ;;
    out+err) "$runner" "$@" >&- 2>&- ;;
    err+in) "$runner" "$@" 2>&- <&- >/dev/null ;;
    all) "$runner" "$@" >&- 2>&- <&- ;;
  esac
  status=$?
  if [ "$status" != "$expected" ]; then
    echo "$name: status $status, expected $expected; standard error: $(cat "$err")"
    failures=$((failures + 1))
  elif [ -n "$fragment" ] && ! grep -qF "$fragment" "$err"; then
    echo "$name: expected '$fragment' in standard error: $(cat "$err")"
    failures=$((failures + 1))
  else
    echo "$name: status $status"
  fi
}

check trace_output_and_input_closed out+in 3 \
  "could not write the trace to standard output: Bad file descriptor" "$trace" --frames 0:1
check trace_output_and_error_closed out+err 3 "" "$trace" --frames 0:1
check trace_all_closed all 3 "" "$trace" --frames 0:1
check verify_output_and_input_closed out+in 3 "trivelox-verify: verdict: PASS" "$verify"
check trivelox_error_and_input_closed err+in 0 "" "$trivelox"
check trivelox_all_closed all 0 "" "$trivelox"
rm -f "$err"
[ "$failures" = 0 ]
