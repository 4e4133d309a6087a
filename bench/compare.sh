#!/usr/bin/env bash
# Times vitrine and describe side by side with the public tools that do the same work, on data
# this script makes itself, and prints for every case the median of each tool and the ratio of
# ours to each peer (below 1: ours is faster), and the peak memory of each (the biggest process
# of a pipeline, by GNU time, from the untimed first run).
#
#   bench/compare.sh [BUILD_DIR] [RUNS]      (defaults: build, 7)
#
# The data (about 5.5 GiB: one 1 GiB file, fifteen of 256 MiB (eight of them in a folder of their
# own), 100,000 files of 1 to 4 KiB and 10,000 of 1 to 4 KiB, each small folder with a
# descript.ion of a line per file, eight of 1 to 4 KiB and a million empty files) lives in a
# temporary folder under $TMPDIR (default /tmp), removed at the
# end, and so does the digest cache of the runs ($XDG_CACHE_HOME points there). Every tool runs
# once untimed first, so the page cache is warm; then the tools of a case run in turn, RUNS
# times, so that a drift of the machine's speed (other work on shared processors) hits all of
# them alike. A peer that is not installed is skipped with a note; hashdeep and tree are Debian
# packages of those names. The digest_pool rows show the digests alone, without the page.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/common.sh"

build_dir=$(realpath "${1:-build}")
runs=${2:-7}
bin=$build_dir/bin
pool=$build_dir/bench/digest_pool
for program in "$bin/vitrine" "$bin/describe"; do
  if [[ ! -x $program ]]; then
    echo "compare.sh: $program not found; build the project first" >&2
    exit 2
  fi
done
if [[ ! -x /usr/bin/time ]] || ! /usr/bin/time -f %M true >/dev/null 2>&1; then
  echo "compare.sh: GNU time (/usr/bin/time) is needed" >&2
  exit 2
fi
for tool in md5sum sha256sum python3 taskset; do
  if ! command -v "$tool" >/dev/null; then
    echo "compare.sh: $tool is needed" >&2
    exit 2
  fi
done

make_work vitrine-compare
export XDG_CACHE_HOME=$work/cache
export PATH=$bin:$PATH

# ---- The data --------------------------------------------------------------------------------

config() {  # folder [checksum]: the settings of the runs, with the page's checksum when given
  printf '[vitrine]\r\noutput=index.html\r\nTitle=compare\r\nExclude01=vitrine.ini\r\nExclude02=descript.ion\r\n' \
    >"$1/vitrine.ini"
  if [[ -n ${2:-} ]]; then printf 'Checksum=%s\r\n' "$2" >>"$1/vitrine.ini"; fi
}
small_files() {  # folder count: files of 1 to 4 KiB of random bytes
  python3 - "$1" "$2" <<'EOF'
import os, random, sys
folder, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(1)
blob = os.urandom(1 << 20)
for i in range(count):
    size = rng.randint(1024, 4096)
    at = rng.randrange(len(blob) - size)
    with open(os.path.join(folder, "file%06d" % i), "wb") as f:
        f.write(blob[at:at + size])
EOF
}
descriptions() {  # folder: a descript.ion that describes every file of the folder, kept beside it
  (cd "$1" && printf '"%s" an older description of %s\r\n' $(printf '%s %s ' file*)) >"$1.descript.ion"
}
echo "making the data in $work ..."
mkdir -p "$work/one" "$work/big" "$work/fifteen" "$work/small" "$work/few" "$work/eight" "$work/million"
head -c 1G /dev/urandom >"$work/one/whole.bin" &
for i in 1 2 3 4 5 6 7 8; do head -c 256M /dev/urandom >"$work/big/part$i.bin" & done
for i in 9 10 11 12 13 14 15; do head -c 256M /dev/urandom >"$work/fifteen/part$i.bin" & done
small_files "$work/small" 100000 &
small_files "$work/few" 10000 &
small_files "$work/eight" 8 &
(cd "$work/million" && seq -f 'empty%07.0f' 1000000 | xargs touch) &
wait
for i in 1 2 3 4 5 6 7 8; do ln "$work/big/part$i.bin" "$work/fifteen/part$i.bin"; done
for folder in one big fifteen small eight million; do config "$work/$folder"; done
descriptions "$work/small"
descriptions "$work/few"

# ---- Running and timing ------------------------------------------------------------------------

export -f config

# run_case TITLE FOLDER LABEL PREPARE COMMAND [LABEL PREPARE COMMAND]...: the first tool is
# ours, the others its peers. PREPARE runs untimed before each timed run of COMMAND (empty:
# nothing); both run in FOLDER.
run_case() {
  local title=$1 folder=$2
  shift 2
  local labels=() prepares=() commands=()
  while (($# >= 3)); do
    labels+=("$1")
    prepares+=("$2")
    commands+=("$3")
    shift 3
  done
  local -A times=() peaks=()
  local run i start end
  for ((run = -1; run < runs; run++)); do
    for i in "${!commands[@]}"; do
      (cd "$folder" && eval "${prepares[$i]}")
      if ((run < 0)); then
        # The untimed run measures the peak memory, so that GNU time costs the timed ones nothing.
        (cd "$folder" && /usr/bin/time -f %M -o "$work/peak" bash -c "${commands[$i]}") >/dev/null 2>&1 || true
        peaks[$i]=$(tail -1 "$work/peak")
        continue
      fi
      start=$(date +%s%N)
      (cd "$folder" && eval "${commands[$i]}") >/dev/null 2>&1
      end=$(date +%s%N)
      times[$i]+="$(((end - start) / 1000000)) "
    done
  done
  echo
  echo "$title"
  local ours
  ours=$(median <<<"${times[0]}")
  awk -v n="${labels[0]}" -v o="$ours" -v m="${peaks[0]}" \
    'BEGIN { printf "  %-52s %8d ms              peak %6.1f MB\n", n, o, m / 1024 }'
  for ((i = 1; i < ${#labels[@]}; i++)); do
    local theirs
    theirs=$(median <<<"${times[$i]}")
    awk -v n="${labels[$i]}" -v t="$theirs" -v o="$ours" -v m="${peaks[$i]}" \
      'BEGIN { printf "  %-52s %8d ms   ratio %.2f   peak %6.1f MB\n", n, t, (t > 0 ? o / t : 0), m / 1024 }'
  done
}

# peer LABEL TOOL COMMAND: a peer for the next case, or a note when TOOL is missing.
peers=()
peer() {
  if have "$2"; then
    peers+=("$1" "" "$3")
  else
    echo "note: $2 is not installed; \"$1\" is skipped" >&2
  fi
}

fresh='rm -rf "$XDG_CACHE_HOME"'
echo "median of $runs runs each, page cache warm"

run_case "one 1 GiB file" "$work/one" \
  "vitrine -md5sum" "$fresh" "vitrine -md5sum" \
  "md5sum" "" "md5sum whole.bin"

peers=("ls | xargs -P8 -n1 md5sum" "" "ls part* | xargs -P8 -n1 md5sum")
peer "hashdeep -c md5 -j 8" hashdeep "hashdeep -c md5 -j 8 part*"
run_case "8 files of 256 MiB" "$work/big" "vitrine -md5sum" "$fresh" "vitrine -md5sum" "${peers[@]}"

run_case "a second run over the unchanged 8 files of 256 MiB" "$work/big" \
  "vitrine -md5sum, cache kept" "" "vitrine -md5sum" \
  "vitrine -md5sum, first run" "$fresh" "vitrine -md5sum"

peers=("ls | xargs -P15 -n1 md5sum" "" "ls part* | xargs -P15 -n1 md5sum")
peer "hashdeep -c md5 -j 15" hashdeep "hashdeep -c md5 -j 15 part*"
run_case "15 files of 256 MiB" "$work/fifteen" "vitrine -md5sum -NoCache" "" "vitrine -md5sum -NoCache" "${peers[@]}"

run_case "2 processors (taskset -c 0,1), 8 files of 256 MiB" "$work/big" \
  "vitrine -md5sum" "$fresh" "taskset -c 0,1 vitrine -md5sum" \
  "md5sum *" "" "taskset -c 0,1 md5sum part*" \
  "ls | xargs -P2 -n1 md5sum" "" "ls part* | taskset -c 0,1 xargs -P2 -n1 md5sum"

# md5sum file* does not fit one command line here; xargs makes it as few calls as fit, or eight
# calls of 12,500 files on as many processors.
run_case "100,000 files of 1 to 4 KiB" "$work/small" \
  "vitrine -md5sum" "$fresh" "vitrine -md5sum" \
  "vitrine -md5sum -NoCache" "" "vitrine -md5sum -NoCache" \
  "md5sum file*" "" "printf '%s\\0' file* | xargs -0 md5sum" \
  "xargs -0 -P2 -n50000 md5sum" "" "printf '%s\\0' file* | xargs -0 -P2 -n50000 md5sum" \
  "xargs -0 -P8 -n12500 md5sum" "" "printf '%s\\0' file* | xargs -0 -P8 -n12500 md5sum"

# A rerun over files that did not change costs what a listing costs: each against -NoMD5 of the
# same folder, the cache kept from the run before.
for folder in eight small million; do
  run_case "a warm rerun over the unchanged files of $folder ($(ls "$work/$folder" | wc -l) entries)" "$work/$folder" \
    "vitrine -md5sum, cache kept" "" "vitrine -md5sum" \
    "vitrine -NoMD5" "" "vitrine -NoMD5"
done

# The peak memory of a run over a million entries, in bytes an entry.
echo
echo "peak memory, 1,000,000 empty files"
peak() {  # LABEL PREPARE ARGUMENTS...
  local label=$1 prepare=$2 kib
  shift 2
  eval "$prepare"
  kib=$(cd "$work/million" && /usr/bin/time -f %M vitrine "$@" 2>&1 >/dev/null | tail -1)
  printf '  %-44s %8d KiB   %5d bytes an entry\n' "$label" "$kib" "$((kib * 1024 / 1000000))"
}
peak "vitrine -md5sum -NoCache" "" -md5sum -NoCache
peak "vitrine -md5sum, first run" "$fresh" -md5sum
peak "vitrine -md5sum, cache kept" "" -md5sum
peak "vitrine -NoMD5" "" -NoMD5

peers=()
peer "tree -H . -o x.html" tree "tree -H . -o \"$work/tree.html\""
peer "ls -l" ls "ls -l"
run_case "100,000 files of 1 to 4 KiB, vitrine -NoMD5" "$work/small" "vitrine -NoMD5" "" "vitrine -NoMD5" "${peers[@]}"

# describe over a descript.ion that describes every file already: each run starts from that file.
for count in 100000 10000; do
  folder=$work/small
  if ((count == 10000)); then folder=$work/few; fi
  run_case "describe -md5 -batch over $count files of 1 to 4 KiB, descript.ion of $count lines" "$folder" \
    "describe -md5 -batch" "cp \"$folder.descript.ion\" descript.ion; $fresh" "describe -md5 -batch 'file*'" \
    "md5sum file*" "" "printf '%s\\0' file* | xargs -0 md5sum" \
    "xargs -0 -P8 md5sum" "" "printf '%s\\0' file* | xargs -0 -P8 -n$((count / 8)) md5sum" \
    "xargs -0 -P2 md5sum" "" "printf '%s\\0' file* | xargs -0 -P2 -n$((count / 2)) md5sum"
done
rm -f "$work/small/descript.ion"

# SHA-2: the page asks for SHA-256 alone, so that the list's digest is the only one taken.
for folder in one big; do config "$work/$folder" SHA256; done
peers=("sha256sum" "" "sha256sum whole.bin")
peer "openssl dgst -sha256" openssl "openssl dgst -sha256 whole.bin"
run_case "one 1 GiB file, SHA-256 (Checksum=SHA256)" "$work/one" \
  "vitrine -sha256sum -NoCache" "" "vitrine -sha256sum -NoCache" "${peers[@]}"

run_case "8 files of 256 MiB, SHA-256 (Checksum=SHA256)" "$work/big" \
  "vitrine -sha256sum -NoCache" "" "vitrine -sha256sum -NoCache" \
  "ls | xargs -P8 -n1 sha256sum" "" "ls part* | xargs -P8 -n1 sha256sum"

# One read for three digests against three reads for one each: every single-list run has the
# page show its own list's checksum, so that it takes that digest alone.
run_case "all three lists at once, 8 files of 256 MiB" "$work/big" \
  "vitrine -md5sum -sha256sum -sha512sum -NoCache" "config . SHA256" \
  "vitrine -md5sum -sha256sum -sha512sum -NoCache" \
  "the three single-list runs one after the other" "" \
  "config . MD5; vitrine -md5sum -NoCache; config . SHA256; vitrine -sha256sum -NoCache;
   config . SHA512; vitrine -sha512sum -NoCache"
config "$work/big"

if [[ -x $pool ]]; then
  run_case "the digests alone: digest_pool, 8 threads, 8 files of 256 MiB" "$work/big" \
    "digest_pool" "" "\"$pool\" . 8" \
    "ls | xargs -P8 -n1 md5sum" "" "ls part* | xargs -P8 -n1 md5sum"
  run_case "the digests alone: digest_pool, 8 threads, 100,000 files of 1 to 4 KiB" "$work/small" \
    "digest_pool" "" "\"$pool\" . 8" \
    "md5sum file*" "" "printf '%s\\0' file* | xargs -0 md5sum"
else
  echo "note: $pool not built; the digest_pool rows are skipped" >&2
fi
