#!/usr/bin/env bash
# Times our digests of one 1 GiB file (bench/digest_file: one read through the digest pool, as
# the programs read) side by side with the system's checksum tools, and prints for every case the
# median of each and the ratio of ours to each peer (below 1: ours is faster). It measures; it
# passes or fails nothing.
#
#   bench/sha2.sh [BUILD_DIR] [RUNS]      (defaults: build, 7)
#
# The file lives in a temporary folder under $TMPDIR (default /tmp), removed at the end. Every
# tool runs once untimed first, so the page cache is warm; then the tools of a case run in turn,
# RUNS times, so that a drift of the machine's speed hits all of them alike. With hyperfine
# installed it does the timing; else a loop of `date +%s%N`. A peer not installed is skipped.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/common.sh"

build_dir=$(realpath "${1:-build}")
runs=${2:-7}
ours=$build_dir/bench/digest_file
need_built "$ours"

make_work vitrine-sha2
echo "making a 1 GiB file in $work ..."
head -c 1G /dev/urandom >"$work/whole.bin"
cd "$work"

# The median in milliseconds of RUNS timed runs of each command, one line each, in order; the
# commands take turns.
time_commands() {
  if have hyperfine; then
    local export=$work/hyperfine.json
    hyperfine --style none --warmup 1 --runs "$runs" --export-json "$export" "$@" >/dev/null
    python3 - "$export" <<'PY'
import json, sys
for result in json.load(open(sys.argv[1]))["results"]:
    print(round(result["median"] * 1000))
PY
    return
  fi
  time_in_turns "$runs" . "$@"
}

# run_case TITLE LABEL COMMAND [LABEL COMMAND]...: the first one is ours, the others its peers;
# a peer whose tool is missing is left out with a note.
run_case() {
  local title=$1
  shift
  local labels=() commands=()
  while (($# >= 2)); do
    local tool=${2%% *}
    if [[ ${#labels[@]} -eq 0 ]] || have "$tool"; then
      labels+=("$1")
      commands+=("$2")
    else
      echo "note: $tool is not installed; \"$1\" is skipped" >&2
    fi
    shift 2
  done
  local medians
  mapfile -t medians < <(time_commands "${commands[@]}")
  echo
  echo "$title"
  printf '  %-44s %8d ms\n' "${labels[0]}" "${medians[0]}"
  for ((i = 1; i < ${#labels[@]}; i++)); do
    awk -v n="${labels[$i]}" -v t="${medians[$i]}" -v o="${medians[0]}" \
      'BEGIN { printf "  %-44s %8d ms   ratio %.2f\n", n, t, (t > 0 ? o / t : 0) }'
  done
}

if have hyperfine; then echo "median of $runs runs each (hyperfine), page cache warm"; else
  echo "median of $runs runs each, page cache warm"; fi

run_case "SHA-256 of one 1 GiB file" \
  "digest_file sha256" "$ours sha256 whole.bin" \
  "sha256sum" "sha256sum whole.bin" \
  "openssl dgst -sha256" "openssl dgst -sha256 whole.bin"

run_case "SHA-512 of one 1 GiB file" \
  "digest_file sha512" "$ours sha512 whole.bin" \
  "sha512sum" "sha512sum whole.bin"

run_case "MD5 of one 1 GiB file" \
  "digest_file md5" "$ours md5 whole.bin" \
  "md5sum" "md5sum whole.bin"

run_case "all three from one read of one 1 GiB file" \
  "digest_file md5,sha256,sha512" "$ours md5,sha256,sha512 whole.bin" \
  "md5sum; sha256sum; sha512sum" "md5sum whole.bin; sha256sum whole.bin; sha512sum whole.bin"
