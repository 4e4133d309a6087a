#!/usr/bin/env bash
# Measures the peak memory of vitrine and describe on big folders and big description files, on
# data this script makes itself, and prints each run's peak beside those of the public tools that
# do the same work. A benchmark: it prints figures, it passes or fails nothing.
#
#   bench/memory.sh [BUILD_DIR] [RUNS]      (defaults: build, 3)
#
# The peak is the maximum resident set size that GNU time (/usr/bin/time, the Debian package
# "time") reports, the median of RUNS runs (of a pipeline: its biggest process); with heaptrack
# installed, the heap's peak of one run of each single program follows it. The data (100,000 files of 1 to 4 KiB with a descript.ion that describes every one,
# and a descript.ion of 100 MB beside two small files, about 600 MB in all) lives in a temporary
# folder under $TMPDIR (default /tmp), removed at the end, and so does the digest cache of the runs.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/common.sh"

build_dir=$(realpath "${1:-build}")
runs=${2:-3}
bin=$build_dir/bin
for program in "$bin/vitrine" "$bin/describe"; do
  if [[ ! -x $program ]]; then
    echo "memory.sh: $program not found; build the project first" >&2
    exit 2
  fi
done
if [[ ! -x /usr/bin/time ]] || ! /usr/bin/time -f %M true >/dev/null 2>&1; then
  echo "memory.sh: GNU time (/usr/bin/time) is needed" >&2
  exit 2
fi
if ! command -v python3 >/dev/null; then
  echo "memory.sh: python3 is needed" >&2
  exit 2
fi

make_work vitrine-memory
export XDG_CACHE_HOME=$work/cache
export PATH=$bin:$PATH

# ---- The data --------------------------------------------------------------------------------

echo "making the data in $work ..."
mkdir -p "$work/small" "$work/big"
python3 - "$work" <<'EOF'
import os, random, sys
work = sys.argv[1]
config = b"[vitrine]\r\noutput=index.html\r\nTitle=memory\r\nExclude01=vitrine.ini\r\nExclude02=descript.ion\r\n"
rng = random.Random(1)
blob = os.urandom(1 << 20)
words = b"archive tool update patch driver manual sample demo release source binary".split()
small = os.path.join(work, "small")
with open(os.path.join(small, "descript.ion"), "wb") as ion:
    for i in range(100000):
        size = rng.randint(1024, 4096)
        at = rng.randrange(len(blob) - size)
        name = b"file%06d" % i
        with open(os.path.join(small, name.decode()), "wb") as f:
            f.write(blob[at:at + size])
        ion.write(b'"%s" %s\r\n' % (name, b" ".join(rng.choice(words) for _ in range(rng.randint(3, 8)))))
big = os.path.join(work, "big")
with open(os.path.join(big, "descript.ion"), "wb") as ion:
    written = i = 0
    while written < 100 * 1000 * 1000:
        line = b'"file%07d.zip" %s\r\n' % (i, b" ".join(rng.choice(words) for _ in range(rng.randint(4, 9))))
        ion.write(line)
        written += len(line)
        i += 1
for name in ("file0000005.zip", "new.zip"):
    with open(os.path.join(big, name), "wb") as f:
        f.write(blob[:3000])
for folder in (small, big):
    with open(os.path.join(folder, "vitrine.ini"), "wb") as f:
        f.write(config)
EOF
cp "$work/big/descript.ion" "$work/big.ion"
ion_size=$(stat -c %s "$work/big.ion")

# ---- Running and measuring -----------------------------------------------------------------------


# measure LABEL FOLDER PREPARE COMMAND [SIZE]: PREPARE runs untimed before each run of COMMAND,
# both in FOLDER; with SIZE, the peak is also shown as a multiple of it.
measure() {
  local label=$1 folder=$2 prepare=$3 command=$4 size=${5:-}
  local peaks=() run kb heap=""
  for ((run = 0; run < runs; run++)); do
    (cd "$folder" && eval "$prepare")
    kb=$(cd "$folder" && /usr/bin/time -f %M -o "$work/peak" bash -c "$command" </dev/null >/dev/null 2>&1 || true
      tail -1 "$work/peak")
    peaks+=("$kb")
  done
  kb=$(printf '%s\n' "${peaks[@]}" | median)
  # heaptrack follows one program, not a pipeline.
  if command -v heaptrack >/dev/null && [[ $command != *"|"* ]]; then
    (cd "$folder" && eval "$prepare")
    (cd "$folder" && eval "heaptrack -o \"\$work/heap\" $command" </dev/null >/dev/null 2>&1) || true
    heap=$(heaptrack_print "$work"/heap*.zst 2>/dev/null | sed -n 's/^peak heap memory consumption: //p')
    rm -f "$work"/heap*
  fi
  printf '  %-50s peak RSS %8.1f MB' "$label" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')"
  if [[ -n $size ]]; then printf '  (%.2fx the file)' "$(awk -v k="$kb" -v s="$size" 'BEGIN { print k * 1024 / s }')"; fi
  if [[ -n $heap ]]; then printf '  heap peak %s' "$heap"; fi
  echo
}

restore='cp "$work/big.ion" descript.ion'
fresh='rm -rf "$XDG_CACHE_HOME"'
echo "median of $runs runs each"

echo
echo "100,000 files of 1 to 4 KiB, every one described"
measure "vitrine -NoMD5" "$work/small" "" "vitrine -NoMD5"
measure "vitrine -md5sum" "$work/small" "$fresh" "vitrine -md5sum"
if have md5sum; then measure "md5sum file*" "$work/small" "" "printf '%s\\0' file* | xargs -0 md5sum"; fi
if have tree; then
  measure "tree -H . -o x.html" "$work/small" "" "tree -H . -o \"$work/tree.html\""
else
  echo "note: tree is not installed; its row is skipped" >&2
fi

echo
echo "a descript.ion of $ion_size bytes"
measure "vitrine -NoMD5" "$work/big" "" "vitrine -NoMD5" "$ion_size"
measure "describe -md5 new.zip (one entry set)" "$work/big" "$restore; $fresh" "describe -md5 new.zip" "$ion_size"
measure "describe -md5 -batch '*.zip' (two entries set)" "$work/big" "$restore; $fresh" "describe -md5 -batch '*.zip'" "$ion_size"
measure "describe -get file0000005.zip" "$work/big" "$restore" "describe -get file0000005.zip" "$ion_size"
