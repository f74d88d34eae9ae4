#!/usr/bin/env bash
# Throughput of jikaen beside cat, iconv and nkf on one corpus, and its peak
# memory. Builds an optimised program in build-bench/, makes the corpus in a
# temporary folder, runs every command several times, interleaved, and prints
# a Markdown table of the median wall times.
#
#   bench/run.sh                 the full run: 100 MB corpus, 5 runs each
#   bench/run.sh --runs 9 --size 200
#   bench/run.sh --smoke --build-dir DIR
#                                1 MB, 1 run, with the tools already built in
#                                DIR; commands that are missing are skipped
#
# A megabyte (MB) is 2^20 bytes here, in the corpus size and in MB/s.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
smoke=0
runs=5
size=100
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1; runs=1; size=1 ;;
    --runs) runs=$2; shift ;;
    --size) size=$2; shift ;;
    --build-dir) build=$2; shift ;;
    *) echo "usage: $0 [--smoke] [--runs N] [--size MB] [--build-dir DIR]" >&2; exit 2 ;;
  esac
  shift
done

if [ -z "$build" ]; then
  build=$root/build-bench
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJIKAEN_TESTS=OFF >/dev/null
  ninja -C "$build" jikaen jikaen_corpus jikaen_runstat >/dev/null
fi
runstat=$build/bench/jikaen_runstat
corpus_maker=$build/bench/jikaen_corpus

if ! command -v nkf >/dev/null && [ "$smoke" = 0 ]; then
  echo "installing nkf" >&2
  { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y nkf; } >/dev/null ||
    echo "nkf could not be installed" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/jikaen-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The program runs from a folder of its own that holds no jikaen.ini, so
# that it takes its built-in defaults.
mkdir "$work/bin"
cp "$build/jikaen" "$work/bin/jikaen"
jikaen=$work/bin/jikaen
corpus=$work/corpus.txt
out=$work/out.txt
"$corpus_maker" "$size" "$corpus"
"$corpus_maker" 1 "$work/small.txt"
bytes=$(stat -c %s "$corpus")
cat "$corpus" >/dev/null  # into the page cache before the first timing

# The cases: a label, then the runstat arguments. Each run removes the
# output first: an existing output would make jikaen ask.
labels=()
commands=()
add_case() {
  local label=$1
  shift
  local args=("$@")
  local program=""
  for ((k = 0; k + 1 < ${#args[@]}; k++)); do
    if [ "${args[$k]}" = -- ]; then program=${args[$((k + 1))]}; break; fi
  done
  if ! command -v "$program" >/dev/null; then
    echo "skipped (no $program): $label" >&2
    return
  fi
  labels+=("$label")
  commands+=("$(printf '%q ' "$@")")
}
add_case 'cat corpus > out' -o "$out" -- cat "$corpus"
add_case 'iconv -f CP932 -t CP932 corpus > out' -o "$out" -- iconv -f CP932 -t CP932 "$corpus"
add_case 'nkf -s -Lw corpus > out' -o "$out" -- nkf -s -Lw "$corpus"
add_case 'jikaen /m- corpus out' -o /dev/null -e /dev/null -- "$jikaen" /m- "$corpus" "$out"
add_case 'jikaen /n /m- corpus out' -o /dev/null -e /dev/null -- "$jikaen" /n /m- "$corpus" "$out"
add_case 'jikaen corpus out > reports' -o "$work/reports" -e /dev/null -- "$jikaen" "$corpus" "$out"
# The same pass held to one processor, where it runs on one thread.
add_case 'taskset -c 0 jikaen /m- corpus out' -o /dev/null -e /dev/null -- \
  taskset -c 0 "$jikaen" /m- "$corpus" "$out"

# One measurement into $seconds and $kib; ends the script when the command
# fails.
measure() {
  rm -f "$out" "$work/reports"
  local status
  read -r seconds kib status _ < <("$runstat" "$@")
  if [ "$status" != 0 ]; then
    echo "exit status $status: $*" >&2
    exit 1
  fi
}

declare -A times
for ((run = 0; run < runs; run++)); do
  for i in "${!commands[@]}"; do
    eval "measure ${commands[$i]}"
    times[$i]+="$seconds "
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cat_median=$(echo "${times[0]}" | median)
echo "Corpus: $size MB ($bytes bytes), median of $runs runs each."
echo "Machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p'), $(free -g | awk '/^Mem:/ { print $2 }') GB memory."
echo
echo "| command | median wall time (s) | throughput (MB/s) | time / cat |"
echo "|---|---:|---:|---:|"
for i in "${!labels[@]}"; do
  m=$(echo "${times[$i]}" | median)
  awk -v label="${labels[$i]}" -v m="$m" -v c="$cat_median" -v b="$bytes" \
    'BEGIN { printf "| `%s` | %.3f | %.0f | %.2f |\n", label, m, b / 1048576 / m, m / c }'
done

# The peak memory, as a median too: the worker threads make it vary by some
# pages from run to run.
small_kibs=""
large_kibs=""
for ((run = 0; run < runs; run++)); do
  measure -o /dev/null -e /dev/null -- "$jikaen" /m- "$work/small.txt" "$out"
  small_kibs+="$kib "
  measure -o /dev/null -e /dev/null -- "$jikaen" /m- "$corpus" "$out"
  large_kibs+="$kib "
done
small_kib=$(echo "$small_kibs" | median)
large_kib=$(echo "$large_kibs" | median)
echo
echo "| peak memory of \`jikaen /m-\` (median) | 1 MB input | $size MB input |"
echo "|---|---:|---:|"
echo "| maximum resident set size | $small_kib KiB | $large_kib KiB |"
