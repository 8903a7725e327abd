#!/usr/bin/env bash
# .ci/apt-install's choice of versions, on package lists of its own (TRIVELOX_APT_LISTS) and
# stand-ins for apt-cache, dpkg-query, dpkg and apt-get on PATH: installing a foreign package
# (top:i386) that brings in the packages below, it holds each shared package (Multi-Arch: same)
# whose versions differ between amd64 and i386, on both, at the version installed natively
# where both have it, else at the newest version both have that is not older than what is
# installed of its source package, and holds nothing where no version will do. Where apt is not
# installed the test is skipped (77).
#   check_ci_apt_install.sh SOURCE_DIR SCRATCH_DIR
set -u
source_dir=$1 scratch=$2
[ -x /usr/lib/apt/apt-helper ] || {
  echo "no apt here: .ci/apt-install is not tested"
  exit 77
}
rm -rf "$scratch" && mkdir -p "$scratch/bin" "$scratch/lists" "$scratch/out" || exit 1

# NAME, its Multi-Arch, whether top:i386 brings it in, what is installed natively (its own
# VERSION, hold@VERSION for its own on hold, src@VERSION for another package of its source, both
# joined by /, - for nothing; the newest of its source is the floor), the versions the lists
# hold for amd64 and for i386 (comma-separated; -: none), and the version it is held at (-: none).
cases="
held-native        same    yes 1.0-1       1.0-1,1.1-1          1.0-1,1.1-1    1.0-1
on-hold            same    yes hold@1.0-1  1.0-1,1.1-1          1.0-1,1.1-1    1.0-1
native-lacking     same    yes 1.0-1       1.0-1,1.2-1          1.2-1          1.2-1
newest-common      same    yes 1.0-1       1.0-1,1.1-1,1.3-1    1.1-1,1.3-1    1.3-1
debian-order       same    yes 1.0-1       1.0-1,1.0-1+deb12u9,1.0-1+deb12u10 1.0-1+deb12u9,1.0-1+deb12u10 1.0-1+deb12u10
no-downgrade       same    yes 2.0-1       1.9-1,2.0-1          1.9-1          -
source-floor       same    yes src@3.0-1   2.9-1,3.1-1          2.9-1,3.1-1    3.1-1
source-floor-equal same    yes src@3.0-1   3.0-1,3.1-1          3.0-1          3.0-1
source-downgrade   same    yes src@3.0-1   2.9-1,3.0-1          2.9-1          -
source-newest      same    yes 1.0-1/src@3.0-1 2.9-1,3.1-1      2.9-1          -
even               same    yes 1.0-1       1.0-1                1.0-1          -
not-shared         foreign yes 1.0-1       1.0-1,1.1-1          1.1-1          -
one-architecture   same    yes 1.0-1       1.0-1,1.1-1          -              -
not-brought-in     same    no  1.0-1       1.0-1,1.1-1          1.1-1          -
"

# The lists, what is installed, and what top:i386 brings in.
installed="" depends="top:i386"$'\n'
while read -r name multi wanted own amd64 i386 expected; do
  [ -n "$name" ] || continue
  for arch in amd64 i386; do
    versions=$amd64
    [ "$arch" = amd64 ] || versions=$i386
    [ "$versions" != - ] || continue
    for version in ${versions//,/ }; do
      printf 'Package: %s\nArchitecture: %s\nVersion: %s\nSource: %s-source\nMulti-Arch: %s\n\n' \
        "$name" "$arch" "$version" "$name" "$multi" >>"$scratch/lists/test_dists_main_binary-${arch}_Packages"
    done
  done
  for entry in ${own//\// }; do
    case $entry in
      -) ;;
      src@*) installed+="$name-sibling amd64 ${entry#src@} $name-source ii "$'\n' ;;
      hold@*) installed+="$name amd64 ${entry#hold@} $name-source hi "$'\n' ;;
      *) installed+="$name amd64 $entry $name-source ii "$'\n' ;;
    esac
  done
  [ "$wanted" = no ] || depends+="  Depends: $name:i386"$'\n'"$name:i386"$'\n'
done <<<"$cases"
printf '%s' "$installed" >"$scratch/installed"
printf '%s' "$depends" >"$scratch/depends"

dpkg=$(command -v dpkg)
cat >"$scratch/bin/apt-cache" <<END
#!/bin/sh
cat "$scratch/depends"
END
cat >"$scratch/bin/dpkg-query" <<END
#!/bin/sh
cat "$scratch/installed"
END
cat >"$scratch/bin/dpkg" <<END
#!/bin/sh
[ "\$1" != --print-architecture ] || { echo amd64; exit 0; }
exec "$dpkg" "\$@"
END
cat >"$scratch/bin/apt-get" <<END
#!/bin/bash
printf '%s\n' "\$@" >"$scratch/out/arguments"
for argument in "\$@"; do
  [[ \$argument != Dir::Etc::Preferences=* ]] || cp "\${argument#*=}" "$scratch/out/pins"
done
END
chmod +x "$scratch/bin"/*

status=0
output=$(PATH=$scratch/bin:$PATH TRIVELOX_APT_LISTS=$scratch/lists \
  bash "$source_dir/.ci/apt-install" top:i386 2>&1) || {
  echo "FAIL: .ci/apt-install top:i386 failed: $output"
  exit 1
}
grep -qx "top:i386" "$scratch/out/arguments" && grep -qx install "$scratch/out/arguments" || {
  echo "FAIL: apt-get was not asked to install top:i386: $(xargs <"$scratch/out/arguments")"
  status=1
}
touch "$scratch/out/pins"
while read -r name multi wanted own amd64 i386 expected; do
  [ -n "$name" ] || continue
  held=$(awk -v name="$name" '
    /^Package: / { p = $2; line = $0 }
    /^Pin: version / && p == name { print $3; print line }' "$scratch/out/pins")
  version=$(sed -n 1p <<<"$held")
  if [ "${version:--}" != "$expected" ]; then
    echo "FAIL: $name (installed: $own; amd64: $amd64; i386: $i386) held at '${version:--}', not '$expected'"
    status=1
  elif [ "$expected" != - ] && [ "$(sed -n 2p <<<"$held")" != "Package: $name $name:amd64 $name:i386" ]; then
    echo "FAIL: $name held on '$(sed -n 2p <<<"$held")', not on both architectures"
    status=1
  else
    echo "ok:   $name: ${expected/#-/not held}"
  fi
done <<<"$cases"
[ "$status" -eq 0 ] || cat "$scratch/out/pins"
exit $status
