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
