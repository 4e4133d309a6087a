#!/usr/bin/env bash
# describe -md5 -batch over a big folder without descript.ion, against md5sum split over every
# processor as xargs -P runs it (the digest work alone, on every core), and the same describe run
# again with the digest cache filled (a rerun, nothing changed) against its own -NoCache; then the
# peak memory of each describe run. Each row runs its two commands side by side, in turns, and
# prints the medians and the median of the ratios of the pairs. This script measures; it passes or
# fails on no time.
#
#   bench/describe_cache.sh [BUILD_DIR] [RUNS] [COUNT]      (defaults: build, 5, 100000)
#
# The files are of 1 to 4 KiB, in a temporary folder under $TMPDIR (default /tmp), removed at the
# end with the cache ($XDG_CACHE_HOME points there). Every describe run starts without
# descript.ion. The cache trusts a file only once a shared mapping can no longer change it unseen,
# which the kernel's writeback settings put minutes away; VITRINE_WRITEBACK_SECONDS=0 leaves the
# two seconds of the clock's granularity, waited for once after the files are made.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/common.sh"

build_dir=$(realpath "${1:-build}")
runs=${2:-5}
count=${3:-100000}
describe=$build_dir/bin/describe
need_built "$describe"

make_work describe-cache
export XDG_CACHE_HOME=$work/cache
export VITRINE_WRITEBACK_SECONDS=0
folder=$work/files
python3 - "$folder" "$count" <<'PY'
import os, random, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
rng = random.Random(1)
block = os.urandom(4096)
for i in range(count):
    with open(os.path.join(folder, "file%06d.dat" % i), "wb") as out:
        out.write(block[: rng.randint(1024, 4096)] + str(i).encode())
PY
sleep 3
procs=$(nproc)
per=$(((count + procs - 1) / procs))

printf '%-64s %11s %11s %8s\n' "row" "describe" "peer" "ratio"
pair_row "$count files, no descript.ion, first run vs xargs -0 -P$procs -n$per md5sum" "$runs" "$folder" \
  "rm -f descript.ion; rm -rf '$XDG_CACHE_HOME'; '$describe' -md5 -batch '*'" \
  "printf '%s\\0' file* | xargs -0 -P$procs -n$per md5sum"
(cd "$folder" && rm -f descript.ion && "$describe" -md5 -batch '*' >/dev/null)
pair_row "$count files, no descript.ion, cached rerun vs -NoCache" "$runs" "$folder" \
  "rm -f descript.ion; '$describe' -md5 -batch '*'" "rm -f descript.ion; '$describe' -md5 -batch -NoCache '*'"
echo "peak memory, first run: $(peak_mb "$folder" "rm -f descript.ion; rm -rf '$XDG_CACHE_HOME'; '$describe' -md5 -batch '*'") MB;" \
  "cached rerun: $(peak_mb "$folder" "rm -f descript.ion; '$describe' -md5 -batch '*'") MB;" \
  "xargs md5sum: $(peak_mb "$folder" "printf '%s\\0' file* | xargs -0 -P$procs -n$per md5sum") MB"
