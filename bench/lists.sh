#!/usr/bin/env bash
# Times vitrine writing every checksum list of a folder that holds one 1 GiB file, all lists from
# one read of it, side by side with the checksum tools writing the same lists one after another,
# and prints the median of each and the ratio of ours to theirs (below 1: ours is faster). It
# measures; it passes or fails nothing.
#
#   bench/lists.sh [BUILD_DIR] [RUNS]      (defaults: build, 5)
#
# Every list vitrine writes is in the row: a list of an algorithm whose option vitrine's --help
# does not name is left out of both sides, and the line above the figures says which lists ran.
# The digest cache is off (-NoCache), so every run of vitrine reads the file. The folder lives
# under $TMPDIR (default /tmp) and is removed at the end; the commands take turns (time_in_turns),
# the page cache warm.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/common.sh"

build_dir=$(realpath "${1:-build}")
runs=${2:-5}
vitrine=$build_dir/bin/vitrine
need_built "$vitrine"

make_work vitrine-lists
mkdir "$work/ours" "$work/theirs"
echo "making a 1 GiB file in $work ..."
head -c 1G /dev/urandom >"$work/ours/whole.bin"
ln "$work/ours/whole.bin" "$work/theirs/whole.bin"
printf '[vitrine]\r\noutput=index.html\r\n' >"$work/ours/vitrine.ini"

options=() tools=() names=()
for entry in md5sum:md5sum sha256sum:sha256sum sha512sum:sha512sum b2sum:b2sum; do
  option=${entry%%:*} tool=${entry##*:}
  if "$vitrine" --help 2>/dev/null | grep -q -- "-$option\b" && have "$tool"; then
    options+=("-$option")
    tools+=("$tool whole.bin >$tool.list")
    names+=("$option")
  fi
done
theirs=$(printf '%s; ' "${tools[@]}")

echo "lists: ${names[*]}; median of $runs runs each, page cache warm"
mapfile -t medians < <(time_in_turns "$runs" "$work" \
  "cd ours && $vitrine -NoCache ${options[*]}" \
  "cd theirs && ${theirs%; }")
echo
echo "every list of one 1 GiB file"
printf '  %-44s %8d ms\n' "vitrine ${options[*]}" "${medians[0]}"
awk -v n="the tools one after another" -v t="${medians[1]}" -v o="${medians[0]}" \
  'BEGIN { printf "  %-44s %8d ms   ratio %.2f\n", n, t, (t > 0 ? o / t : 0) }'
