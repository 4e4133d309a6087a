#!/usr/bin/env bash
# Measures vitrine -Watch: the time from a change in a folder of 10,000 files to the new page in
# place (the median, lowest and highest of RUNS changes), and the CPU time the watch uses in 60
# idle seconds.
#
#   bench/watch.sh [BUILD_DIR] [RUNS]      (defaults: build, 20)
#
# Each change rewrites one file with new content; the time runs until the page holds that file's
# new digest. It is measured with the default WatchDelay (1 s) and with WatchDelay=0, which leaves
# the run itself. The folder and the digest cache live in a temporary folder under $TMPDIR
# (default /tmp), removed at the end. FILES=N and IDLE_SECONDS=N change the folder's size and the
# idle time for a quick look. This script measures; it passes or fails on no time.
set -euo pipefail

build_dir=$(realpath "${1:-build}")
runs=${2:-20}
files=${FILES:-10000}
idle=${IDLE_SECONDS:-60}
vitrine=$build_dir/bin/vitrine
need_built "$vitrine"

work=$(mktemp -d "${TMPDIR:-/tmp}/vitrine-watch.XXXXXX")
watcher=
cleanup() {
  if [[ -n $watcher ]]; then kill "$watcher" 2>/dev/null || true; wait "$watcher" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CACHE_HOME=$work/cache
site=$work/site
mkdir -p "$site"
python3 - "$site" "$files" <<'PY'
import os, sys
site, files = sys.argv[1], int(sys.argv[2])
for i in range(files):
    with open(os.path.join(site, "file%05d.dat" % i), "wb") as f:
        f.write(os.urandom(1 + i % 4096))
PY

# start DELAY: a watch of the site with WatchDelay=DELAY, once its first run is done.
start() {
  printf '[vitrine]\r\noutput=index.html\r\nWatchDelay=%s\r\n' "$1" > "$site/vitrine.ini"
  (cd "$site" && exec "$vitrine" -Watch -NoLastUpdate > "$work/console.txt" 2>&1) &
  watcher=$!
  until grep -q '^Watching ' "$work/console.txt" 2>/dev/null; do sleep 0.05; done
}

stop() {
  kill -TERM "$watcher"
  wait "$watcher" || true
  watcher=
}

# latency LABEL: RUNS changes, one at a time, each timed until its digest is on the page.
latency() {
  python3 - "$site" "$runs" "$1" <<'PY'
import hashlib, os, statistics, sys, time
site, runs, label = sys.argv[1], int(sys.argv[2]), sys.argv[3]
page = os.path.join(site, "index.html")
times = []
for i in range(runs):
    data = b"change %d %f" % (i, time.time())
    digest = hashlib.md5(data).hexdigest().encode()
    name = os.path.join(site, "file%05d.dat" % (i * 97 % 1000))
    begun = time.monotonic()
    with open(name, "wb") as f:
        f.write(data)
    while True:
        try:
            with open(page, "rb") as f:
                if digest in f.read():
                    break
        except FileNotFoundError:
            pass
        time.sleep(0.002)
    times.append(time.monotonic() - begun)
    time.sleep(0.3)
print("%-34s median %6.0f ms   lowest %6.0f ms   highest %6.0f ms   (%d changes)" % (
    label, statistics.median(times) * 1000, min(times) * 1000, max(times) * 1000, runs))
PY
}

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$watcher/stat"; }

start 1
latency "change to page, WatchDelay=1:"
before=$(cpu_ticks)
sleep "$idle"
after=$(cpu_ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$idle" \
  'BEGIN { printf "%-34s %.3f s of CPU in %d s\n", "idle watch:", t / hz, s }'
stop

start 0
latency "change to page, WatchDelay=0:"
stop
echo "folder: $files files; runs counted: $(grep -c 'Good Bye!' "$work/console.txt") in the last watch"
