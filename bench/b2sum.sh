#!/usr/bin/env bash
# Times vitrine -b2sum (B2SUMS, BLAKE2b-512) side by side with b2sum on data this script makes
# itself: one 1 GiB file against `b2sum`, and 8 files of 256 MiB against
# `xargs -P$(nproc) b2sum`. It prints for each case the median of each command and the median of
# the ratios of ours to the peer, taken run by run (below 1: ours is faster). It measures; it
# passes or fails nothing.
#
#   bench/b2sum.sh [BUILD_DIR] [RUNS]      (defaults: build, 7)
#
# The two commands of a case take turns (ours, the peer, ours, the peer, ...) after one untimed
# run of each, which warms the page cache, so that a drift of the machine's speed (other work on
# shared processors) hits both alike; a ratio of one turn compares two runs made side by side.
# The page shows BLAKE2b as well (Checksum=BLAKE2b), so that the list's digest is the only one
# taken, and -NoCache has every run read every file. The data (3 GiB) lives in a temporary
# folder under $TMPDIR (default /tmp), removed at the end, and so does the digest cache.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/common.sh"

build_dir=$(realpath "${1:-build}")
runs=${2:-7}
vitrine=$build_dir/bin/vitrine
need_built "$vitrine"
for tool in b2sum xargs nproc; do
  if ! have "$tool"; then
    echo "b2sum.sh: $tool is needed" >&2
    exit 2
  fi
done

make_work vitrine-b2sum
export XDG_CACHE_HOME=$work/cache

config() {  # folder: the settings of the runs
  printf '[vitrine]\r\noutput=index.html\r\nExclude01=vitrine.ini\r\nExclude02=descript.ion\r\nChecksum=BLAKE2b\r\n' \
    >"$1/vitrine.ini"
}
echo "making 1 GiB and 8 x 256 MiB of random bytes in $work ..."
mkdir "$work/one" "$work/big"
head -c 1G /dev/urandom >"$work/one/whole.bin"
for i in 1 2 3 4 5 6 7 8; do head -c 256M /dev/urandom >"$work/big/part$i.bin"; done
config "$work/one"
config "$work/big"

# elapsed FOLDER COMMAND: the milliseconds the command takes in the folder; a failure is told.
elapsed() {
  local start end
  start=$(date +%s%N)
  (cd "$1" && eval "$2") >/dev/null 2>&1 || echo "note: \"$2\" failed" >&2
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# side_by_side TITLE FOLDER OURS PEER: RUNS turns of the two, after an untimed run of each.
side_by_side() {
  local title=$1 folder=$2 ours=$3 peer=$4
  local ours_ms=() peer_ms=() ratios=() a b run
  elapsed "$folder" "$ours" >/dev/null
  elapsed "$folder" "$peer" >/dev/null
  for ((run = 0; run < runs; run++)); do
    a=$(elapsed "$folder" "$ours")
    b=$(elapsed "$folder" "$peer")
    ours_ms+=("$a")
    peer_ms+=("$b")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')")
  done
  echo
  echo "$title"
  printf '  %-48s %8d ms\n' "$ours" "$(median "${ours_ms[@]}")"
  printf '  %-48s %8d ms\n' "$peer" "$(median "${peer_ms[@]}")"
  printf '  median of the %d ratios ours/peer: %s (each: %s)\n' "$runs" "$(median "${ratios[@]}")" "${ratios[*]}"
}

echo "$runs turns each, page cache warm, $(nproc) processors"
side_by_side "BLAKE2b of one 1 GiB file" "$work/one" \
  "\"$vitrine\" -b2sum -NoCache" "b2sum whole.bin"
side_by_side "BLAKE2b of 8 files of 256 MiB" "$work/big" \
  "\"$vitrine\" -b2sum -NoCache" "ls part* | xargs -P$(nproc) -n1 b2sum"
