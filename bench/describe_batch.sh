#!/usr/bin/env bash
# Times an unattended describe run over big folders whose descript.ion already describes every
# file: describe -md5 -batch on COUNT files of 1 KiB each, against md5sum on the same files, which
# is the digest work alone, serial and split over eight and over two processes as xargs -P runs
# it. What describe takes beyond md5sum is what keeping descript.ion costs. Beside each time, the
# peak memory (the biggest process of a pipeline, by GNU time, from one more run).
#
#   bench/describe_batch.sh [BUILD_DIR] [COUNT...]      (defaults: build, 100000 10000)
#
# The folders live in $TMPDIR (default /tmp) and are removed at the end. Each tool runs five times,
# alternately, from a warm page cache; the medians are shown.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/common.sh"

build_dir=$(cd "${1:-build}" && pwd)
shift || true
counts=("$@")
if ((${#counts[@]} == 0)); then counts=(100000 10000); fi
runs=5
describe=$build_dir/bin/describe
need_built "$describe"
if [[ ! -x /usr/bin/time ]] || ! /usr/bin/time -f %M true >/dev/null 2>&1; then
  echo "describe_batch.sh: GNU time (/usr/bin/time) is needed" >&2
  exit 2
fi

make_work describe-batch
export XDG_CACHE_HOME=$work/cache

for count in "${counts[@]}"; do
  folder=$work/$count
  mkdir -p "$folder"
  cd "$folder"
  head -c 1024 /dev/urandom >"$work/seed"
  for ((i = 0; i < count; i++)); do
    printf -v name 'file%06d.dat' "$i"
    { cat "$work/seed"; echo "$i"; } >"$name"
    printf '"%s" an older description of %s\r\n' "$name" "$name"
  done >"$work/descript.ion.$count"
  cat file*.dat >/dev/null 2>&1 || printf '%s\0' file*.dat | xargs -0 cat >/dev/null

  labels=("describe -md5 -batch" "md5sum (the digests alone)" "xargs -0 -P8 md5sum" "xargs -0 -P2 md5sum")
  commands=("cp \"$work/descript.ion.$count\" descript.ion; rm -rf \"$XDG_CACHE_HOME\"; \"$describe\" -md5 -batch 'file*'"
            "printf '%s\\0' file*.dat | xargs -0 md5sum"
            "printf '%s\\0' file*.dat | xargs -0 -P8 -n$((count / 8)) md5sum"
            "printf '%s\\0' file*.dat | xargs -0 -P2 -n$((count / 2)) md5sum")
  declare -A times=() peaks=()
  start=$(date +%s%N)
  for ((run = 0; run < runs; run++)); do cp "$work/descript.ion.$count" descript.ion; rm -rf "$XDG_CACHE_HOME"; done
  end=$(date +%s%N)
  setup=$(((end - start) / 1000000 / runs))
  for i in "${!commands[@]}"; do
    /usr/bin/time -f %M -o "$work/peak" bash -c "${commands[$i]}" >/dev/null
    peaks[$i]=$(tail -1 "$work/peak")
  done
  for ((run = 0; run < runs; run++)); do
    for i in "${!commands[@]}"; do
      # The copy of descript.ion and the cache's removal are part of describe's command; they
      # are timed apart and taken off.
      start=$(date +%s%N)
      bash -c "${commands[$i]}" >/dev/null
      end=$(date +%s%N)
      times[$i]+="$(((end - start) / 1000000)) "
    done
  done

  # Every file must have its checksum stored before the time means anything.
  stored=$(grep -c '^"file[0-9]*\.dat" [0-9a-f]\{32\} ' descript.ion || true)
  lines=$(wc -l <descript.ion)
  if [[ $stored -ne $count || $lines -ne $count ]]; then
    echo "describe_batch.sh: $stored of $count checksums stored, $lines lines" >&2
    exit 1
  fi

  ours=$(($(median ${times[0]}) - setup))
  size=$(stat -c %s "$work/descript.ion.$count")
  echo
  echo "$count files of 1 KiB, descript.ion of $lines lines ($((size / 1000)) kB), page cache warm, median of $runs runs"
  awk -v n="${labels[0]}" -v o="$ours" -v m="${peaks[0]}" -v f="$size" -v c="$count" \
    'BEGIN { printf "  %-28s %7d ms              peak %6.1f MB (3 x descript.ion + 100 B a file: %.1f MB)\n", n, o, m / 1024, (3 * f + 100 * c) / 1048576 }'
  for ((i = 1; i < ${#labels[@]}; i++)); do
    theirs=$(median ${times[$i]})
    awk -v n="${labels[$i]}" -v t="$theirs" -v o="$ours" -v m="${peaks[$i]}" \
      'BEGIN { printf "  %-28s %7d ms   ratio %.2f   peak %6.1f MB\n", n, t, (t > 0 ? o / t : 0), m / 1024 }'
  done
  unset times peaks
  cd "$work"
done
