#!/usr/bin/env bash
# Times an unattended describe run over a big folder whose descript.ion already describes every
# file: describe -md5 -batch on COUNT files of 1 KiB each, against md5sum on the same files, which
# is the digest work alone. What describe takes beyond md5sum is what keeping descript.ion costs.
#
#   bench/describe_batch.sh [BUILD_DIR] [COUNT]      (defaults: build, 10000)
#
# The folder lives in $TMPDIR (default /tmp) and is removed at the end. Each tool runs five times,
# alternately, from a warm page cache; the medians are shown.
set -euo pipefail

build_dir=$(cd "${1:-build}" && pwd)
count=${2:-10000}
runs=5
describe=$build_dir/bin/describe
if [[ ! -x $describe ]]; then
  echo "describe_batch.sh: $describe not found; build the project first" >&2
  exit 2
fi

folder=$(mktemp -d "${TMPDIR:-/tmp}/describe-batch.XXXXXX")
trap 'rm -rf "$folder"' EXIT
cd "$folder"
head -c 1024 /dev/urandom >seed
for ((i = 0; i < count; i++)); do
  printf -v name 'file%06d.dat' "$i"
  { cat seed; echo "$i"; } >"$name"
  printf '"%s" an older description of %s\r\n' "$name" "$name"
done >descript.ion
rm seed
cat file*.dat >/dev/null

declare -a digest_ms describe_ms
for ((run = 0; run < runs; run++)); do
  start=$(date +%s%N)
  md5sum file*.dat >/dev/null
  end=$(date +%s%N)
  digest_ms+=($(((end - start) / 1000000)))

  start=$(date +%s%N)
  "$describe" -md5 -batch 'file*' >/dev/null
  end=$(date +%s%N)
  describe_ms+=($(((end - start) / 1000000)))
done

# Every file must have its checksum stored before the time means anything.
stored=$(grep -c '^"file[0-9]*\.dat" [0-9a-f]\{32\} ' descript.ion || true)
lines=$(wc -l <descript.ion)
if [[ $stored -ne $count || $lines -ne $count ]]; then
  echo "describe_batch.sh: $stored of $count checksums stored, $lines lines" >&2
  exit 1
fi

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
digest=$(median "${digest_ms[@]}")
total=$(median "${describe_ms[@]}")
echo "$count files of 1 KiB, descript.ion of $lines lines, page cache warm, median of $runs runs"
printf '  %-28s %7d ms\n' "md5sum (the digests alone)" "$digest" "describe -md5 -batch" "$total"
printf '  %-28s %7d ms\n' "describe beyond the digests" "$((total - digest))"
