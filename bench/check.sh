#!/usr/bin/env bash
# Times vitrine -Check side by side with the checksum tools doing the same verification, and
# prints the median of each and the ratio of ours to each peer (below 1: ours is faster). It
# measures; it passes or fails nothing.
#
#   bench/check.sh [BUILD_DIR] [RUNS]      (defaults: build, 5)
#   FOLDERS=1000 FILES=100 bench/check.sh  (the tree case's size; these are the defaults)
#
# Cases: 8 files of 256 MiB with SHA256SUMS, against `sha256sum -c` and against the list split in
# one piece per processor checked by `xargs -P`; a tree of FOLDERS folders of FILES files of 1 to
# 64 KiB with an md5sums.md5 in each, `vitrine -Tree -Check` against md5sum of the same files
# through `find | xargs -0 -P`; and the first night of a rolling scrub (CheckEvery=30) over that
# tree, with the share of its bytes that it read. The files live in a temporary folder under $TMPDIR (default
# /tmp), removed at the end; every command runs once untimed first, so the page cache is warm,
# then the commands take turns, RUNS times.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/common.sh"

build_dir=$(realpath "${1:-build}")
runs=${2:-5}
folders=${FOLDERS:-1000}
files=${FILES:-100}
vitrine=$build_dir/bin/vitrine
need_built "$vitrine"
cpus=$(nproc)
make_work vitrine-check
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"

# run_case TITLE FOLDER LABEL COMMAND [LABEL COMMAND]...: the first one is ours.
run_case() {
  local title=$1 folder=$2
  shift 2
  local labels=() commands=()
  while (($# >= 2)); do
    labels+=("$1")
    commands+=("$2")
    shift 2
  done
  local medians
  mapfile -t medians < <(time_in_turns "$runs" "$folder" "${commands[@]}")
  echo
  echo "$title"
  printf '  %-52s %8d ms\n' "${labels[0]}" "${medians[0]}"
  for ((i = 1; i < ${#labels[@]}; i++)); do
    awk -v n="${labels[$i]}" -v t="${medians[$i]}" -v o="${medians[0]}" \
      'BEGIN { printf "  %-52s %8d ms   ours/peer %.2fx\n", n, t, (t > 0 ? o / t : 0) }'
  done
}

echo "making 8 files of 256 MiB in $work/big ..."
mkdir -p "$work/big" "$work/parts"
for i in 1 2 3 4 5 6 7 8; do head -c 256M /dev/urandom >"$work/big/release-$i.bin"; done
printf '[vitrine]\noutput=index.html\n' >"$work/big/vitrine.ini"
(cd "$work/big" && sha256sum release-*.bin >SHA256SUMS)
(cd "$work/parts" && split -n "l/$cpus" "$work/big/SHA256SUMS" part.)

run_case "8 x 256 MiB, SHA256SUMS ($cpus processors)" "$work/big" \
  "vitrine -Check" "'$vitrine' -Check" \
  "sha256sum -c SHA256SUMS" "sha256sum -c --quiet SHA256SUMS" \
  "xargs -P$cpus sha256sum -c (list split $cpus ways)" \
  "find '$work'/parts -name 'part.*' -size +0 | xargs -P$cpus -n1 sha256sum -c --quiet"

echo
echo "making a tree of $folders folders x $files files of 1-64 KiB in $work/tree ..."
python3 - "$work/tree" "$folders" "$files" <<'PY'
import hashlib, os, random, sys
top, folders, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(1)
os.makedirs(top)
with open(os.path.join(top, "vitrine.ini"), "w") as f:
    f.write("[vitrine]\noutput=index.html\n")
for d in range(folders):
    folder = os.path.join(top, "f%04d" % d)
    os.mkdir(folder)
    lines = []
    for n in range(files):
        data = random.randbytes(random.randint(1024, 65536))
        name = "file%03d.dat" % n
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        lines.append("%s  %s\n" % (hashlib.md5(data).hexdigest(), name))
    with open(os.path.join(folder, "md5sums.md5"), "w") as f:
        f.writelines(lines)
PY
run_case "tree of $folders x $files files, md5sums.md5 in each ($cpus processors)" "$work/tree" \
  "vitrine -Tree -Check" "'$vitrine' -Tree -Check" \
  "find | xargs -0 -P$cpus md5sum" \
  "find . -type f -name '*.dat' -print0 | xargs -0 -P$cpus md5sum"

echo
echo "rolling scrub, CheckEvery=30, over the same tree (one night's slice)"
printf '[vitrine]\noutput=index.html\nCheckEvery=30\n' >"$work/tree/vitrine.ini"
start=$(date +%s%N)
line=$(cd "$work/tree" && "$vitrine" -Tree -Check | grep '^Checked')
end=$(date +%s%N)
total=$(find "$work/tree" -name '*.dat' -printf '%s\n' | awk '{ s += $1 } END { print s }')
read_bytes=$(sed -E 's/^Checked [0-9]+ files, ([0-9.]+) bytes.*/\1/; s/\.//g' <<<"$line")
echo "  $line"
awk -v r="$read_bytes" -v t="$total" -v ms="$(((end - start) / 1000000))" \
  'BEGIN { printf "  read %.0f of %.0f bytes: %.4f of the tree (1/30 = %.4f), %d ms\n", r, t, r / t, 1 / 30, ms }'
