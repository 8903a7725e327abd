#!/usr/bin/env bash
# A second target file for this machine's own processor is refused: in a copy of the tree's
# cmake/ with another target file saying it is the same build (a copy of the one that is this
# machine's build, under another name), the configure step of a build for this machine fails
# naming both files, and so does every script that reads the target files (cmake/targets.sh);
# without the copy both go on, the configure step finding that one file. And a target file whose
# build would find another file is refused by cmake/targets.sh, naming both.
#   check_native_target_twice.sh SOURCE_DIR SCRATCH_DIR
set -u
source_dir=$1 scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch/tree" "$scratch/project" || exit 1
cp -R "$source_dir/cmake" "$scratch/tree/" || exit 1
# The configure step of a build for this machine looks its target file up as tests/ does.
cat >"$scratch/project/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.25)
project(lookup LANGUAGES NONE)
include($scratch/tree/cmake/target.cmake)
trivelox_read_native_target()
message(STATUS "this build's target file: '\${trivelox_native_targets}'")
END
configure() { cmake -S "$scratch/project" -B "$scratch/build-$1" 2>&1; }
targets_sh() { (cd "$scratch/tree" && bash -c 'set -eu; source cmake/targets.sh; echo read' 2>&1); }
status=0
failed() {
  echo "FAIL: $1"
  echo "$2" | sed 's/^/  | /'
  status=1
}

output=$(configure once) || failed "the tree's own target files: the configure step fails" "$output"
own=$(sed -n "s/^-- this build's target file: '\(.*\)'$/\1/p" <<<"$output")
if [ -z "$own" ]; then
  # No target file is this machine's build: two new ones say they are.
  own=this-machine
  printf 'set(TRIVELOX_TARGET_NATIVE %s)\nif(TRIVELOX_TARGET_QUERY)\n  return()\nendif()\n' \
    "$(uname -m)" >"$scratch/tree/cmake/targets/$own.cmake"
fi
output=$(targets_sh) && [ "$output" = read ] ||
  failed "the tree's own target files: cmake/targets.sh refuses them" "$output"

cp "$scratch/tree/cmake/targets/$own.cmake" "$scratch/tree/cmake/targets/second-$own.cmake" || exit 1
output=$(configure twice) && failed "a second target file for $own: the configure step goes on" "$output"
grep -qF "the target files second-$own, $own are each this build" <<<"$output" ||
  grep -qF "the target files $own, second-$own are each this build" <<<"$output" ||
  failed "a second target file for $own: the configure step does not name both" "$output"
output=$(targets_sh) && failed "a second target file for $own: cmake/targets.sh goes on" "$output"
grep -qF "cmake/targets.sh: the target files are refused:" <<<"$output" &&
  grep -qF "second-$own" <<<"$output" ||
  failed "a second target file for $own: cmake/targets.sh does not name it" "$output"

# A target file whose build would find another: it says it is this machine's build with a setting
# that its own file then sets otherwise, so that build finds the other file alone.
rm "$scratch/tree/cmake/targets/second-$own.cmake" || exit 1
printf 'set(TRIVELOX_TARGET_NATIVE %s)\nset(TRIVELOX_TARGET_NATIVE_SETTINGS "SHADOW=yes")\n%s\n' \
  "$(uname -m)" 'set(SHADOW no)' >"$scratch/tree/cmake/targets/shadow.cmake"
output=$(targets_sh) && failed "a target file whose build finds $own: cmake/targets.sh goes on" "$output"
grep -qF "shadow says it is this build, and it finds '$own'" <<<"$output" ||
  failed "a target file whose build finds $own: cmake/targets.sh does not say so" "$output"
[ "$status" -ne 0 ] || echo "ok: a second target file for $own ($(uname -m)) is refused, and one that finds it"
exit $status
