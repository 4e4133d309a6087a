# Helpers shared by the benchmark scripts; each sources this file.

have() { command -v "$1" >/dev/null; }

# median [VALUE...]: the median of the values given, or, without any, of the numbers on standard
# input (blanks or newlines between them); the lower middle one of an even count.
median() {
  if (($#)); then printf '%s\n' "$@"; else tr ' ' '\n'; fi |
    grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
