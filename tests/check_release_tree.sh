#!/usr/bin/env bash
# packaging/release's build trees: one of its own is configured from the settings this run
# gives, whatever a previous run cached in it; with --reuse, the preset's own tree is taken.
#   check_release_tree.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
source_dir=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/project"
cd "$scratch/project"
cat >CMakeLists.txt <<'END'
cmake_minimum_required(VERSION 3.25)
project(settings LANGUAGES NONE)
option(TRIVELOX_STATIC "" OFF)
set(SETTING "" CACHE STRING "")
file(WRITE ${CMAKE_BINARY_DIR}/settings.txt "${TRIVELOX_STATIC} ${SETTING}")
END
cat >CMakePresets.json <<'END'
{"version": 6, "configurePresets": [{"name": "p", "generator": "Ninja",
 "binaryDir": "${sourceDir}/build/p", "cacheVariables": {"SETTING": "preset"}}]}
END
work=$scratch/work
reuse=""
source "$source_dir/packaging/build_tree.sh"
failures=0
expect() {  # expect TREE SETTINGS WHAT
  if [ "$(cat "$1/settings.txt")" = "$2" ]; then echo "ok:   $3"; else
    echo "FAIL: $3: '$(cat "$1/settings.txt")', expected '$2'"
    failures=$((failures + 1))
  fi
}
tree=$(build_tree p static -DTRIVELOX_STATIC=ON -DSETTING=given 2>/dev/null)
expect "$tree" "ON given" "the settings given"
tree=$(build_tree p static 2>/dev/null)
expect "$tree" "OFF preset" "the next run, without them, in the same tree"
cmake --preset p >/dev/null
reuse=yes
tree=$(build_tree p p 2>/dev/null)
[ "$tree" = build/p ] || {
  echo "FAIL: --reuse takes '$tree', not the preset's own tree"
  failures=$((failures + 1))
}
tree=$(build_tree p static -DTRIVELOX_STATIC=ON 2>/dev/null)
expect "$tree" "ON preset" "--reuse with settings of its own: a tree of the release's"
[ "$failures" -eq 0 ]
