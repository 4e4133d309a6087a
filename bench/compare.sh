#!/usr/bin/env bash
# Times the file digest of this project against md5sum and openssl md5 on one file of random
# bytes, side by side in one run.
#
#   bench/compare.sh [BUILD_DIR] [SIZE_MIB]      (defaults: build, 1024)
#
# The file lives in $TMPDIR (default /tmp) and is removed at the end. It is read once before the
# timing so that every run reads from the page cache; the tools then run alternately, five times
# each, so that a drift of the machine's speed hits all of them alike. md5_file reads with the
# default block size of 8192 bytes; it also runs with 32768 (what md5sum reads per call) and 65536,
# which shows what the system calls of the smaller reads cost.
set -euo pipefail

build_dir=${1:-build}
size_mib=${2:-1024}
runs=5
program=$build_dir/bench/md5_file
if [[ ! -x $program ]]; then
  echo "compare.sh: $program not found; build the target md5_file first" >&2
  exit 2
fi

file=$(mktemp "${TMPDIR:-/tmp}/md5-compare.XXXXXX")
trap 'rm -f "$file"' EXIT
head -c "$((size_mib << 20))" /dev/urandom >"$file"
cat "$file" >/dev/null

names=("md5_file" "md5_file, 32768" "md5_file, 65536" "md5sum" "openssl md5")
run_tool() {
  case $1 in
    0) "$program" "$file" ;;
    1) "$program" "$file" 32768 ;;
    2) "$program" "$file" 65536 ;;
    3) md5sum "$file" ;;
    4) openssl md5 -r "$file" ;;
  esac
}

# Every tool must agree before its time means anything.
expected=$(md5sum "$file" | cut -d' ' -f1)
for i in "${!names[@]}"; do
  got=$(run_tool "$i" | cut -d' ' -f1)
  if [[ $got != "$expected" ]]; then
    echo "compare.sh: ${names[$i]} gives $got, md5sum gives $expected" >&2
    exit 1
  fi
done

declare -A times
for ((run = 0; run < runs; run++)); do
  for i in "${!names[@]}"; do
    start=$(date +%s%N)
    run_tool "$i" >/dev/null
    end=$(date +%s%N)
    times[$i]+="$(((end - start) / 1000000)) "
  done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "$size_mib MiB of random bytes, page cache warm, median of $runs runs"
for i in "${!names[@]}"; do
  m=$(median <<<"${times[$i]}")
  medians[i]=$m
  awk -v n="${names[$i]}" -v ms="$m" -v mib="$size_mib" \
    'BEGIN { printf "  %-18s %7d ms  %7.1f MiB/s\n", n, ms, mib * 1000 / ms }'
done
awk -v ours="${medians[0]}" -v theirs="${medians[3]}" \
  'BEGIN { printf "ratio ours/md5sum: %.3f\n", ours / theirs }'
