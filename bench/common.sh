# Helpers shared by the benchmark scripts; each sources this file.

have() { command -v "$1" >/dev/null; }

# median [VALUE...]: the median of the values given, or, without any, of the numbers on standard
# input (blanks or newlines between them); the lower middle one of an even count.
median() {
  if (($#)); then printf '%s\n' "$@"; else tr ' ' '\n'; fi |
    grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# time_in_turns RUNS FOLDER COMMAND...: the median in milliseconds of RUNS timed runs of each
# command (run in bash, in FOLDER), one line each, in order. Every command runs once untimed
# first, so the page cache is warm; then the commands take turns. A command that fails is told.
time_in_turns() {
  local runs=$1 folder=$2
  shift 2
  local -A times=()
  local run i start end
  local commands=("$@")
  for ((run = -1; run < runs; run++)); do
    for i in "${!commands[@]}"; do
      start=$(date +%s%N)
      (cd "$folder" && eval "${commands[$i]}") >/dev/null 2>&1 || echo "note: \"${commands[$i]}\" failed" >&2
      end=$(date +%s%N)
      if ((run >= 0)); then times[$i]+="$(((end - start) / 1000000)) "; fi
    done
  done
  for i in "${!commands[@]}"; do median <<<"${times[$i]}"; done
}

# pair_row TITLE RUNS FOLDER OURS PEER: runs the two shell commands in FOLDER side by side, RUNS
# times in turns (A B A B, after one untimed run of each), and prints a line: the median time of
# each in milliseconds and the median of the ratios of the pairs (ours / peer, below 1: ours is
# faster). Taken in pairs, a machine that others share slows both sides of a pair alike.
pair_row() {
  local title=$1 runs=$2 folder=$3 ours=$4 peer=$5 a=() b=() r=() i start mid end ta tb
  (cd "$folder" && bash -c "$ours" >/dev/null 2>&1) || echo "note: \"$ours\" failed" >&2
  (cd "$folder" && bash -c "$peer" >/dev/null 2>&1) || echo "note: \"$peer\" failed" >&2
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    (cd "$folder" && bash -c "$ours" >/dev/null 2>&1) || true
    mid=$(date +%s%N)
    (cd "$folder" && bash -c "$peer" >/dev/null 2>&1) || true
    end=$(date +%s%N)
    ta=$(((mid - start) / 1000000))
    tb=$(((end - mid) / 1000000))
    a+=("$ta")
    b+=("$tb")
    r+=("$(awk -v x="$ta" -v y="$tb" 'BEGIN { printf "%.3f", (y > 0 ? x / y : 0) }')")
  done
  printf '%-64s %8d ms %8d ms %7.2fx\n' "$title" "$(median "${a[@]}")" "$(median "${b[@]}")" "$(median "${r[@]}")"
}

# peak_mb FOLDER COMMAND: the peak memory (largest resident set, GNU time) of one run of the
# shell command in FOLDER, in MB.
peak_mb() {
  local folder=$1 command=$2 kb
  kb=$(cd "$folder" && /usr/bin/time -f %M bash -c "$command" 2>&1 >/dev/null | tail -1)
  awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }'
}

# Exits 2 with a line when the build lacks the program at path $1: the benchmark needs it built.
need_built() {
  [[ -x $1 ]] || { echo "$(basename "$0"): $1 not found; build the project first" >&2; exit 2; }
}

# A scratch folder for the benchmark in $TMPDIR (default /tmp), named after $1, in $work; it is
# removed when the script ends.
make_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}
