#!/usr/bin/env bash
# Times vitrine -Tree side by side with the public tools that do the same work over a whole tree,
# on two trees this script makes itself, and prints the median of each and the ratio of ours to
# the peer (below 1: ours is faster), then the peak memory of a run over the larger tree.
#
#   bench/tree.sh [BUILD_DIR] [RUNS]      (defaults: build, 5)
#
# The trees: 1,000 folders of 100 files of 1 to 64 KiB (about 3.2 GiB), and 10,000 folders of
# 100 empty files (a million entries). They live in a temporary folder under $TMPDIR (default
# /tmp), removed at the end, and so does the digest cache ($XDG_CACHE_HOME points there).
# FOLDERS_SCALE=N divides both folder counts by N for a quick look; SIZED_TREE and EMPTY_TREE name
# trees made before (by this script's make_tree, left in place) to time instead. Every command runs once
# untimed first, so the page cache is warm; then the commands of a row take turns, RUNS times.
# tree (the Debian package of that name) is skipped with a note when it is not installed. This
# script measures; it passes or fails on no time.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/common.sh"

build_dir=$(realpath "${1:-build}")
runs=${2:-5}
scale=${FOLDERS_SCALE:-1}
vitrine=$build_dir/bin/vitrine
need_built "$vitrine"

make_work vitrine-tree
export XDG_CACHE_HOME=$work/cache

# make_tree FOLDER FOLDERS SIZED: FOLDERS folders of 100 files each, of 1 to 64 KiB when SIZED
# is 1, else empty; ten folders to a parent, so the tree is three levels deep.
make_tree() {
  python3 - "$1" "$2" "$3" <<'EOF'
import os, random, sys
top, folders, sized = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
rng = random.Random(1)
block = os.urandom(64 * 1024)
for d in range(folders):
    folder = os.path.join(top, "p%02d" % (d // 100), "q%d" % (d // 10 % 10), "f%d" % (d % 10))
    os.makedirs(folder, exist_ok=True)
    for f in range(100):
        with open(os.path.join(folder, "file%03d.bin" % f), "wb") as out:
            if sized:
                out.write(block[: rng.randint(1, 64) * 1024])
EOF
  printf '[vitrine]\r\noutput=index.html\r\nExclude01=vitrine.ini\r\n' >"$1/vitrine.ini"
}


# seconds COMMAND: the wall time of one run, in seconds.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# row TITLE FOLDER OURS PEER: both shell commands run in FOLDER, in turns.
row() {
  local title=$1 folder=$2 ours=$3 peer=$4 a=() b=()
  (cd "$folder" && bash -c "$ours" >/dev/null 2>&1 || true)
  (cd "$folder" && bash -c "$peer" >/dev/null 2>&1 || true)
  for ((i = 0; i < runs; ++i)); do
    a+=("$(cd "$folder" && seconds bash -c "$ours")")
    b+=("$(cd "$folder" && seconds bash -c "$peer")")
  done
  local ma mb
  ma=$(median "${a[@]}")
  mb=$(median "${b[@]}")
  printf '%-44s %9.3f s %9.3f s %7.2fx\n' "$title" "$ma" "$mb" "$(echo "$ma / $mb" | bc -l)"
}

sized=${SIZED_TREE:-$work/sized}
empty=${EMPTY_TREE:-$work/empty}
[[ -n ${SIZED_TREE:-} ]] || make_tree "$sized" $((1000 / scale)) 1
[[ -n ${EMPTY_TREE:-} ]] || make_tree "$empty" $((10000 / scale)) 0
processors=$(nproc)

printf '%-44s %11s %11s %8s\n' "row" "vitrine" "peer" "ratio"
for tree in sized empty; do
  if [[ $tree == sized ]]; then folder=$sized; else folder=$empty; fi
  row "$tree: -Tree -md5sum vs find|xargs -P$processors md5sum" "$folder" \
    "rm -rf '$XDG_CACHE_HOME'; '$vitrine' -Tree -md5sum -NoLastUpdate" \
    "find . -type f -print0 | xargs -0 -P$processors md5sum"
  row "$tree: second run vs -Tree -NoMD5" "$folder" \
    "'$vitrine' -Tree -md5sum -NoLastUpdate" "'$vitrine' -Tree -NoMD5 -NoLastUpdate"
done
if command -v tree >/dev/null; then
  row "empty: -Tree -NoMD5 vs tree -H . -o /dev/null" "$empty" \
    "'$vitrine' -Tree -NoMD5 -NoLastUpdate" "tree -H . -o /dev/null"
  # The processor time of both, user and system, summed over their threads.
  cpu() { (cd "$empty" && /usr/bin/time -f '%U %S' "$@" 2>&1 >/dev/null | tail -1 | awk '{ print $1 + $2 }'); }
  ours_cpu=() peer_cpu=()
  for ((i = 0; i < runs; ++i)); do
    ours_cpu+=("$(cpu "$vitrine" -Tree -NoMD5 -NoLastUpdate)")
    peer_cpu+=("$(cpu tree -H . -o /dev/null)")
  done
  mo=$(median "${ours_cpu[@]}")
  mp=$(median "${peer_cpu[@]}")
  printf '%-44s %9.3f s %9.3f s %7.2fx\n' "empty: the same, processor time" "$mo" "$mp" "$(echo "$mo / $mp" | bc -l)"
else
  echo "empty: -Tree -NoMD5 vs tree -H: skipped, tree is not installed"
fi
peak=$(cd "$empty" && /usr/bin/time -f %M "$vitrine" -Tree -md5sum -NoLastUpdate 2>&1 >/dev/null | tail -1)
echo "peak memory of -Tree -md5sum over $((10000 / scale)) folders x 100 files: $((peak / 1024)) MiB"
