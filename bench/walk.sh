#!/usr/bin/env bash
# Times vitrine -Tree -NoMD5 over two trees of empty folders, two levels below the top: 100 x 100
# (10,101 folders) and 300 x 300 (90,301 folders), and prints the median of each and the ratio of
# the larger to the smaller: a walk that grows with the folders alone stays near 9x, one that
# compares each folder with all before it grows with their square. Each folder gets its page, so
# this is the whole run, walk and pages; the trees live in a temporary folder under $TMPDIR
# (default /tmp), removed at the end.
#
#   bench/walk.sh [BUILD_DIR] [RUNS]      (defaults: build, 5)
#
# Every run but the first finds the pages of the run before and leaves them as they are. This
# script measures; it passes or fails on no time.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/common.sh"

build_dir=$(realpath "${1:-build}")
runs=${2:-5}
vitrine=$build_dir/bin/vitrine
need_built "$vitrine"

make_work vitrine-walk
export XDG_CACHE_HOME=$work/cache

# make_tree FOLDER FAN: FAN folders of FAN empty folders each.
make_tree() {
  python3 - "$1" "$2" <<'PY'
import os, sys
top, fan = sys.argv[1], int(sys.argv[2])
for a in range(fan):
    for b in range(fan):
        os.makedirs(os.path.join(top, "a%03d" % a, "b%03d" % b))
PY
  printf '[vitrine]\r\noutput=index.html\r\nExclude01=vitrine.ini\r\n' >"$1/vitrine.ini"
}

make_tree "$work/small" 100
make_tree "$work/large" 300
read -r small large <<<"$(time_in_turns "$runs" "$work" \
  "cd small && '$vitrine' -Tree -NoMD5 -NoLastUpdate" \
  "cd large && '$vitrine' -Tree -NoMD5 -NoLastUpdate" | tr '\n' ' ')"
printf '%-40s %9s ms\n' "walk of 10,101 empty folders" "$small" "walk of 90,301 empty folders" "$large"
printf '%-40s %9.2fx (at most 10x)\n' "90,301 against 10,101" "$(echo "$large / $small" | bc -l)"
