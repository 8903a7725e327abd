# The archives of the downloads (packaging/release; sourced): every file of one carries the time
# EPOCH (the commit's), in name order, owned by no one in particular, so that the same files give
# the same bytes whenever, wherever and by whomever they are packed.

# FOLDER, its name the archive's one top folder, as the gzipped tarball OUT.
#   write_tarball FOLDER OUT EPOCH
write_tarball() {
  local folder=$1 out=$2 epoch=$3
  tar -C "$(dirname "$folder")" --sort=name --mtime="@$epoch" --owner=0 --group=0 \
    --numeric-owner -cf - "$(basename "$folder")" | gzip -9n >"$out"
}

# STAGE/TOP as the zip OUT (an absolute path), a new one whatever was there. A zip holds a local
# time, to two seconds: UTC's, whatever the machine's time zone.
#   write_zip STAGE TOP OUT EPOCH
write_zip() {
  local stage=$1 top=$2 out=$3 epoch=$4
  find "$stage/$top" -exec touch -h -d "@$epoch" {} +
  rm -f "$out"
  (cd "$stage" && find "$top" | LC_ALL=C sort | TZ=UTC0 zip -X -9 -q "$out" -@)
}
