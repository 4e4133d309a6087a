#!/usr/bin/env bash
# What the digest cache costs and saves in one big folder, vitrine against itself: a first run
# that fills the cache against -NoCache, and a rerun that the cache answers whole (nothing
# changed) against -NoMD5, which takes no digest at all, and against -NoCache; then the peak
# memory of a first run over a million entries. Each row runs its two commands side by side, in
# turns, and prints the medians and the median of the ratios of the pairs. This script measures;
# it passes or fails on no time.
#
#   bench/cache.sh [BUILD_DIR] [RUNS]      (defaults: build, 5)
#
# BEFORE=OTHER_BUILD_DIR times the warm reruns (-md5sum, page and list) against that build's
# vitrine as well, side by side: a change measured before and after.
#
# The folders: 100,000 files of 1 to 4 KiB, and 1,000,000 empty files (SCALE=N divides both counts
# by N for a quick look). They live in a temporary folder under $TMPDIR (default /tmp), removed at
# the end, and so does the cache ($XDG_CACHE_HOME points there). The cache trusts a file only
# once a shared mapping can no longer change it unseen, which the kernel's writeback settings put
# minutes away; VITRINE_WRITEBACK_SECONDS=0 leaves the two seconds of the clock's granularity,
# waited for once after the files are made.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/common.sh"

build_dir=$(realpath "${1:-build}")
runs=${2:-5}
scale=${SCALE:-1}
vitrine=$build_dir/bin/vitrine
need_built "$vitrine"

make_work vitrine-cache
export XDG_CACHE_HOME=$work/cache
export VITRINE_WRITEBACK_SECONDS=0

# make_folder FOLDER COUNT SIZED: COUNT files of 1 to 4 KiB when SIZED is 1, else empty.
make_folder() {
  python3 - "$1" "$2" "$3" <<'PY'
import os, random, sys
folder, count, sized = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
os.makedirs(folder)
rng = random.Random(1)
block = os.urandom(4096)
for i in range(count):
    with open(os.path.join(folder, "file%07d.dat" % i), "wb") as out:
        if sized:
            out.write(block[: rng.randint(1024, 4096)])
PY
  printf '[vitrine]\r\noutput=index.html\r\nExclude01=vitrine.ini\r\nExclude02=index.html\r\n' >"$1/vitrine.ini"
}

small=$work/small
empty=$work/empty
make_folder "$small" $((100000 / scale)) 1
make_folder "$empty" $((1000000 / scale)) 0
sleep 3

fresh="rm -rf '$XDG_CACHE_HOME';"
printf '%-64s %11s %11s %8s\n' "row" "ours" "peer" "ratio"
for folder in "$small" "$empty"; do
  what="$(basename "$folder"): $(($(ls -U "$folder" | wc -l) - 1)) files"
  pair_row "$what, first -md5sum run vs -md5sum -NoCache" "$runs" "$folder" \
    "$fresh '$vitrine' -md5sum -NoLastUpdate" "'$vitrine' -md5sum -NoCache -NoLastUpdate"
  # The cache as the first run left it, for every run of the rows below.
  (cd "$folder" && rm -rf "$XDG_CACHE_HOME" && "$vitrine" -md5sum -NoLastUpdate >/dev/null)
  pair_row "$what, warm rerun vs -NoMD5" "$runs" "$folder" \
    "'$vitrine' -NoLastUpdate" "'$vitrine' -NoMD5 -NoLastUpdate"
  pair_row "$what, warm -md5sum rerun vs -NoMD5" "$runs" "$folder" \
    "'$vitrine' -md5sum -NoLastUpdate" "'$vitrine' -NoMD5 -NoLastUpdate"
  if [[ -n ${BEFORE:-} ]]; then
    pair_row "$what, warm -md5sum rerun vs the build before" "$runs" "$folder" \
      "'$vitrine' -md5sum -NoLastUpdate" "'$(realpath "$BEFORE")/bin/vitrine' -md5sum -NoLastUpdate"
  fi
  if [[ $folder == "$small" ]]; then
    pair_row "$what, warm rerun vs -NoCache" "$runs" "$folder" \
      "'$vitrine' -NoLastUpdate" "'$vitrine' -NoCache -NoLastUpdate"
  fi
done
what="empty: $((1000000 / scale)) files"
echo "$what, first -md5sum run, peak memory: $(peak_mb "$empty" "$fresh '$vitrine' -md5sum -NoLastUpdate") MB" \
  "(-NoCache: $(peak_mb "$empty" "'$vitrine' -md5sum -NoCache -NoLastUpdate") MB)"
