#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, each on a scratch copy of its seed corpus, so the
# seeds in the tree stay as they are. A crash, a sanitizer report or a failed check stops the run
# with the input that caused it kept in the scratch folder, whose path is printed.
#
#   fuzz/run.sh [BUILD_DIR] [SECONDS_EACH]      (defaults: build-fuzz, 20)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=$(realpath "${1:-build-fuzz}")
seconds=${2:-20}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fuzz.XXXXXX")

status=0
for target in "$build_dir"/fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  corpus=$scratch/$name
  mkdir -p "$corpus"
  cp -r fuzz/corpus/"$name"/. "$corpus"/
  echo "== fuzz $name for ${seconds}s"
  if ! (cd "$scratch" && "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
          -max_len=4096 -print_final_stats=1 "$corpus" 2>"$scratch/$name.log"); then
    tail -n 40 "$scratch/$name.log"
    echo "fuzz $name failed; its inputs and log are in $scratch"
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$scratch/$name.log" || true
  fi
done
[ "$status" -ne 0 ] || rm -rf "$scratch"
exit "$status"
