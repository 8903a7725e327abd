#!/usr/bin/env bash
# Unpacks Debian's i386 DOSBox, with the i386 libraries it needs, into a folder of its own beside
# the amd64 DOSBox that is installed, and writes FOLDER/dosbox, which runs it through the i386
# loader with that folder's libraries:
#
#   bash cmake/dosbox-i386.sh [FOLDER]      (default: build/dosbox-i386 at the top of the tree)
#
# The amd64 DOSBox emulates the x87 with binary64 registers; the i386 build of the same DOSBox
# runs each of the guest's x87 instructions on the host's own unit, 80 bits wide, so the DOS
# programs compute there as on a real PC. It cannot be installed beside the amd64 one (the two
# conflict), so its packages are downloaded (apt-get download, no root needed) and unpacked.
# Its libraries are those the amd64 DOSBox loads (ldd), by the packages that hold them: the
# amd64 DOSBox must be installed, and the i386 architecture known to apt (dpkg
# --add-architecture i386, apt-get update). Where FOLDER/dosbox already runs, nothing is done.
# cmake/dosbox-run.sh runs a DOS program under it with TRIVELOX_DOSBOX=FOLDER/dosbox.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build/dosbox-i386}
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)

# Whether DOSBOX is a DOSBox 0.74 that starts with every library it needs.
runs() { "$1" -version </dev/null 2>/dev/null | grep -q '^DOSBox version 0\.74'; }

if [ -x "$folder/dosbox" ] && runs "$folder/dosbox"; then
  echo "dosbox-i386.sh: $folder/dosbox is there already"
  exit 0
fi
native=$(command -v dosbox) || {
  echo "dosbox-i386.sh: the amd64 DOSBox is not installed (apt-get install dosbox)" >&2
  exit 1
}

# The packages: DOSBox and those that hold each library its amd64 build loads.
mapfile -t packages < <(
  echo dosbox
  ldd "$native" | awk '$3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }' | while read -r library; do
    dpkg -S "$(readlink -f "$library")" 2>/dev/null || dpkg -S "$library"
  done | sed -n 's/^\([^:,]*\)[:,].*/\1/p' | sort -u
)
echo "dosbox-i386.sh: ${#packages[@]} i386 packages into $folder"

# Downloaded and unpacked beside the last try's leftovers, then put in place; as root, with no
# sandbox user (which may not reach the folder).
rm -rf "$folder/debs" "$folder/root.new"
mkdir -p "$folder/debs" "$folder/root.new"
(cd "$folder/debs" && apt-get download -qq -o APT::Sandbox::User=root "${packages[@]/%/:i386}") || {
  echo "dosbox-i386.sh: apt-get download failed (the i386 architecture needs to be known to" \
    "apt: dpkg --add-architecture i386 && apt-get update)" >&2
  exit 1
}
for package in "$folder"/debs/*.deb; do
  dpkg-deb -x "$package" "$folder/root.new"
done
rm -rf "$folder/root" "$folder/debs"
mv "$folder/root.new" "$folder/root"

# The folders that hold shared objects, for the loader's search path (pulseaudio's own too), as
# the wrapper names them and as they are here.
folders=$(cd "$folder/root" && find lib usr/lib -name '*.so*' -printf '%h\n' | sort -u)
search_path() { sed "s|^|$1/|" <<<"$folders" | paste -sd:; }
cat >"$folder/dosbox" <<WRAPPER
#!/bin/sh
# Debian's i386 DOSBox, unpacked by cmake/dosbox-i386.sh: run through the i386 loader with the
# libraries beside it.
root=\$(dirname "\$0")/root
exec "\$root/lib/ld-linux.so.2" --library-path "$(search_path '$root')" \\
  "\$root/usr/bin/dosbox" "\$@"
WRAPPER
chmod +x "$folder/dosbox"

root=$folder/root
missing=$("$root/lib/ld-linux.so.2" --library-path "$(search_path "$root")" --list \
  "$root/usr/bin/dosbox" | sed -n 's/^[[:space:]]*\([^ ]*\) => not found.*/\1/p' | xargs)
if [ -n "$missing" ] || ! runs "$folder/dosbox"; then
  echo "dosbox-i386.sh: $folder/dosbox does not start${missing:+; not found: $missing}" >&2
  rm -f "$folder/dosbox"
  exit 1
fi
echo "dosbox-i386.sh: $folder/dosbox runs: $("$folder/dosbox" -version </dev/null 2>&1 | grep -m 1 '^DOSBox version')"
