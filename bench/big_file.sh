#!/usr/bin/env bash
# One stream of a big file against the processor's own hash rate: a 1 GiB file read once for its
# MD5 and once for its SHA-256 (bench/digest_file, as the programs read a file, and a whole run of
# vitrine over a folder that holds it), beside the rate of the digest alone over bytes in memory
# (bench/md5_bench for our MD5, `openssl speed -evp sha256` for SHA-256, its 16 KiB column). It
# prints each rate in MB/s and its share of the digest's own; it measures, it passes or fails
# nothing.
#
#   bench/big_file.sh [BUILD_DIR] [RUNS]      (defaults: build, 5)
#
# The file lives in a temporary folder under $TMPDIR (default /tmp), removed at the end. Every
# command runs once untimed first, so the page cache is warm; then the reads and the digest alone
# take turns, RUNS times, so that a drift of the machine's speed hits all of them alike.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/common.sh"

build_dir=$(realpath "${1:-build}")
runs=${2:-5}
digest_file=$build_dir/bench/digest_file
md5_bench=$build_dir/bench/md5_bench
vitrine=$build_dir/bin/vitrine
for program in "$digest_file" "$md5_bench" "$vitrine"; do
  if [[ ! -x $program ]]; then
    echo "big_file.sh: $program not found; build the project first" >&2
    exit 2
  fi
done

make_work vitrine-big
mkdir "$work/folder"
head -c 1G /dev/urandom >"$work/folder/whole.bin"
printf '[vitrine]\r\noutput=index.html\r\nExclude01=vitrine.ini\r\n' >"$work/folder/vitrine.ini"
bytes=$((1 << 30))

# The digest alone, in MB/s, one figure a turn.
md5_alone() {
  "$md5_bench" --benchmark_filter='BM_DigestAdd/0$' --benchmark_format=json 2>/dev/null |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["benchmarks"][0]["bytes_per_second"] / 1e6)'
}
sha256_alone() {
  openssl speed -evp sha256 -bytes 16384 -seconds 1 2>/dev/null | awk '/^sha256/ { sub("k", "", $2); print $2 / 1000 }'
}
mb_per_s() { echo "$bytes / ($1 / 1000) / 1000000" | bc -l; }

declare -A rates=()
for ((run = 0; run < runs; ++run)); do
  rates[md5_alone]+="$(md5_alone) "
  rates[sha256_alone]+="$(sha256_alone) "
  read -r md5_file sha256_file md5_run sha256_run <<<"$(time_in_turns 1 "$work/folder" \
    "'$digest_file' md5 whole.bin" "'$digest_file' sha256 whole.bin" \
    "'$vitrine' -md5sum -NoCache -NoLastUpdate" "'$vitrine' -sha256sum -NoMD5 -NoCache -NoLastUpdate" | tr '\n' ' ')"
  rates[md5_file]+="$(mb_per_s "$md5_file") "
  rates[sha256_file]+="$(mb_per_s "$sha256_file") "
  rates[md5_run]+="$(mb_per_s "$md5_run") "
  rates[sha256_run]+="$(mb_per_s "$sha256_run") "
done

for algorithm in md5 sha256; do
  alone=$(median <<<"${rates[${algorithm}_alone]}")
  printf '%-44s %8.0f MB/s\n' "$algorithm: the digest alone" "$alone"
  for how in file run; do
    rate=$(median <<<"${rates[${algorithm}_$how]}")
    title="$algorithm: 1 GiB read by digest_file"
    [[ $how == run ]] && title="$algorithm: 1 GiB listed by vitrine"
    printf '%-44s %8.0f MB/s %5.0f%% (at least 90%%)\n' "$title" "$rate" "$(echo "100 * $rate / $alone" | bc -l)"
  done
done
