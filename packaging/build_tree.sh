# The build tree of a preset for packaging/release, which sources this with $work (its folder of
# build trees) and $reuse set: the preset's own with --reuse (brought up to date), else one of the
# release's own, configured afresh from the preset and the settings given, so that nothing a
# previous run cached there (a static build's settings, say) survives into this one. Extra
# arguments are cache settings for a tree of the release's own. Prints the tree.
build_tree() {
  local preset=$1 name=$2
  shift 2
  local tree=$work/$name
  if [ -n "$reuse" ] && [ -e "build/$preset/CMakeCache.txt" ] && (($# == 0)); then
    tree=build/$preset
    cmake --preset "$preset" >/dev/null
  else
    cmake --fresh --preset "$preset" -B "$tree" -DBUILD_TESTING=OFF "$@" >/dev/null
  fi
  cmake --build "$tree" >&2
  echo "$tree"
}
