#!/usr/bin/env bash
# packaging/check-dist fails a planted bad download, naming its fault: the Linux tarball of this
# build's target, ARCH as the tarball names it, holding this build's own programs (dynamically
# linked: each asks for a loader), no LICENSE, and the tarball's guide left unfilled (the
# template itself, not written for that tarball).
#   check_dist_planted.sh SOURCE_DIR BUILD_DIR SCRATCH_DIR ARCH
set -u
source_dir=$1 build_dir=$2 scratch=$3 arch=$4
version=$(sed -n 's/^ *VERSION \([0-9][0-9.]*\)$/\1/p' "$source_dir/CMakeLists.txt" | head -n 1)
name=trivelox-$version-linux-$arch
rm -rf "$scratch" && mkdir -p "$scratch/dist" "$scratch/$name/man/man1" || exit 1
programs=(trivelox trivelox-trace trivelox-verify)
for program in "${programs[@]}"; do
  cp "$build_dir/$program" "$scratch/$name/" || exit 1
  cp "$build_dir/docs/$program.1" "$scratch/$name/man/man1/" || exit 1
done
cp "$source_dir/packaging/linux-readme.in" "$scratch/$name/README" || exit 1
tar -C "$scratch" -czf "$scratch/dist/$name.tar.gz" "$name" || exit 1
(cd "$scratch/dist" && sha256sum -- * >SHA256SUMS)
status=0
output=$("$source_dir/packaging/check-dist" "$scratch/dist" 2>&1) && {
  echo "check-dist passed a planted bad download"
  status=1
}
for line in "FAIL: $name.tar.gz holds " "FAIL: $arch/trivelox asks for a loader" \
  "FAIL: $arch/trivelox-trace asks for a loader" "FAIL: $arch/trivelox has a dynamic section" \
  "FAIL: $name/README does not say 'cd $name'" "FAIL: README has an unfilled placeholder"; do
  grep -qF "$line" <<<"$output" || {
    echo "not said: $line"
    status=1
  }
done
[ "$status" -eq 0 ] || echo "$output"
exit $status
