#!/usr/bin/env bash
# Throughput of jikaen beside cat, iconv and nkf, and its peak memory.
# Builds an optimised program in build-bench/, makes six corpora in a
# temporary folder (one Shift-JIS text with CR LF line ends, the same text
# with bare LF ones, and both of them converted to UTF-8 and to EUC-JP), runs every command
# several times, interleaved, and prints a Markdown table of the median wall
# times and processor times (user + system).
#
#   bench/run.sh                 the full run: 100 MB corpora, 5 runs each, and
#                                the peak memory also on a 1 GB input
#   bench/run.sh --runs 9 --size 200
#   bench/run.sh --no-gigabyte   without the 1 GB input (which takes 2 GB of
#                                disk and some 15 seconds)
#   bench/run.sh --smoke --build-dir DIR
#                                1 MB, 1 run, no 1 GB input, with the tools
#                                already built in DIR; commands that are
#                                missing are skipped
#
# A megabyte (MB) is 2^20 bytes here, in the corpus size and in MB/s; a
# gigabyte (GB) is 2^30 bytes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
smoke=0
runs=5
size=100
build=""
gigabyte=1
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1; runs=1; size=1; gigabyte=0 ;;
    --no-gigabyte) gigabyte=0 ;;
    --runs) runs=$2; shift ;;
    --size) size=$2; shift ;;
    --build-dir) build=$2; shift ;;
    *) echo "usage: $0 [--smoke] [--runs N] [--size MB] [--no-gigabyte] [--build-dir DIR]" >&2; exit 2 ;;
  esac
  shift
done

if [ -z "$build" ]; then
  build=$root/build-bench
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJIKAEN_TESTS=OFF >/dev/null
  ninja -C "$build" jikaen jikaen_corpus jikaen_runstat jikaen_copyrename >/dev/null
fi
runstat=$build/bench/jikaen_runstat
corpus_maker=$build/bench/jikaen_corpus
copy_rename=$build/bench/jikaen_copyrename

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
out=$work/out.txt

# The corpora, by the name the table gives them. The LF one is the CR LF
# one with the CR of every line end taken out (the maker writes no other CR);
# the UTF-8 and EUC-JP ones are the same two texts converted from code page
# 932. The maker writes only ASCII, half-width katakana and characters of
# rows 1 to 84 of JIS X 0208, all of which EUC-JP has (half-width katakana
# take two bytes there, so those files are longer by some 1.5 %, but hold
# the same text); were a character of code page 932's own rows ever drawn,
# iconv would stop on it and end the script here.
corpus_names=('CR LF' 'LF' 'UTF-8 CR LF' 'UTF-8 LF' 'EUC-JP CR LF' 'EUC-JP LF')
declare -A corpus_file=(['CR LF']=$work/corpus-crlf.txt ['LF']=$work/corpus-lf.txt
  ['UTF-8 CR LF']=$work/corpus-utf8-crlf.txt ['UTF-8 LF']=$work/corpus-utf8-lf.txt
  ['EUC-JP CR LF']=$work/corpus-euc-crlf.txt ['EUC-JP LF']=$work/corpus-euc-lf.txt)
declare -A corpus_bytes
"$corpus_maker" "$size" "${corpus_file[CR LF]}"
LC_ALL=C sed 's/\r$//' "${corpus_file[CR LF]}" >"${corpus_file[LF]}"
iconv -f CP932 -t UTF-8 "${corpus_file[CR LF]}" >"${corpus_file[UTF-8 CR LF]}"
iconv -f CP932 -t UTF-8 "${corpus_file[LF]}" >"${corpus_file[UTF-8 LF]}"
iconv -f CP932 -t EUC-JP "${corpus_file[CR LF]}" >"${corpus_file[EUC-JP CR LF]}"
iconv -f CP932 -t EUC-JP "${corpus_file[LF]}" >"${corpus_file[EUC-JP LF]}"
"$corpus_maker" 1 "$work/small.txt"
for name in "${corpus_names[@]}"; do
  corpus_bytes[$name]=$(stat -c %s "${corpus_file[$name]}")
  cat "${corpus_file[$name]}" >/dev/null  # into the page cache before the first timing
done

# The cases: add_case LABEL CORPORA RUNSTAT-ARGS... adds one case for each
# corpus of CORPORA: "all", "sjis" (the two Shift-JIS ones), "utf8", "euc",
# or one corpus by its name. In the arguments the word CORPUS stands for the
# corpus's file and ENC for the option that names its encoding (/sjis, /utf8
# or /euc); ENC stands in the label as well, which is what the table shows.
# The ratios of a case are to the case named by $base when it was added, on
# the same corpus; $setup, when it is not empty,
# is a shell command run (untimed, with CORPUS in it standing for the file)
# before every run of the cases added while it was set. Each run removes the
# output first: an existing output would make jikaen ask.
labels=()
corpora=()
commands=()
bases=()
setups=()
base='cat corpus > out'
setup=''
declare -A case_of  # "label|corpus" to the index of its case
declare -A given_option=(['CR LF']=/sjis ['LF']=/sjis ['UTF-8 CR LF']=/utf8 ['UTF-8 LF']=/utf8
  ['EUC-JP CR LF']=/euc ['EUC-JP LF']=/euc)
# LABEL as the table shows it on corpus NAME.
label_on() {
  local label=$1 name=$2
  echo "${label//ENC/${given_option[$name]:-}}"
}
add_case() {
  local label=$1 which=$2
  shift 2
  local program=""
  local args=("$@")
  for ((k = 0; k + 1 < ${#args[@]}; k++)); do
    if [ "${args[$k]}" = -- ]; then program=${args[$((k + 1))]}; break; fi
  done
  if ! command -v "$program" >/dev/null; then
    echo "skipped (no $program): $label" >&2
    return
  fi
  local names
  case "$which" in
    all) names=("${corpus_names[@]}") ;;
    sjis) names=('CR LF' 'LF') ;;
    utf8) names=('UTF-8 CR LF' 'UTF-8 LF') ;;
    euc) names=('EUC-JP CR LF' 'EUC-JP LF') ;;
    *) names=("$which") ;;
  esac
  local name arg shown
  for name in "${names[@]}"; do
    args=()
    for arg in "$@"; do
      case "$arg" in
        CORPUS) args+=("${corpus_file[$name]}") ;;
        ENC) args+=("${given_option[$name]:-}") ;;
        *) args+=("$arg") ;;
      esac
    done
    shown=$(label_on "$label" "$name")
    case_of["$shown|$name"]=${#labels[@]}
    labels+=("$shown")
    corpora+=("$name")
    bases+=("$base")
    setups+=("${setup//CORPUS/$(printf %q "${corpus_file[$name]}")}")
    commands+=("$(printf '%q ' "${args[@]}")")
  done
}
# To add a row:
# - With other options: one more add_case line below, for instance
#     add_case 'jikaen /i- /m- corpus out' all -o /dev/null -e /dev/null -- \
#       "$jikaen" /i- /m- CORPUS "$out"
#   (ENC in it as above when the encoding is to be named).
# - On another input, such as 1,000 small files converted in place: make it
#   after the corpora above (a folder of them, for instance with
#   split -n l/1000 -d -a 4 "${corpus_file[CR LF]}" "$work/files/f", and a
#   copy of it to restore), give it an entry in corpus_file and corpus_bytes
#   (its total size, for the throughput) but not in corpus_names, which the
#   groups of add_case run over, and name it in add_case by that name. Add
#   first the row its ratios are to (say, cat copying every file into a
#   second folder) and set base to that row's label; set setup to the command
#   that copies the originals back, since a run in place rewrites them; then
#   add the jikaen row, and set base and setup back to what they were.
add_case 'cat corpus > out' all -o "$out" -- cat CORPUS
add_case 'iconv -f CP932 -t CP932 corpus > out' 'CR LF' -o "$out" -- iconv -f CP932 -t CP932 CORPUS
add_case 'iconv -f UTF-8 -t UTF-8 corpus > out' utf8 -o "$out" -- iconv -f UTF-8 -t UTF-8 CORPUS
add_case 'iconv -f EUC-JP -t EUC-JP corpus > out' euc -o "$out" -- iconv -f EUC-JP -t EUC-JP CORPUS
add_case 'nkf -s -Lw corpus > out' 'CR LF' -o "$out" -- nkf -s -Lw CORPUS
add_case 'jikaen /m- corpus out' all -o /dev/null -e /dev/null -- "$jikaen" /m- CORPUS "$out"
# The encoding named, so that the detection of the input's encoding is left
# out: beside the row above, what the detection costs.
add_case 'jikaen ENC /m- corpus out' all -o /dev/null -e /dev/null -- "$jikaen" ENC /m- CORPUS "$out"
add_case 'jikaen /n /m- corpus out' sjis -o /dev/null -e /dev/null -- "$jikaen" /n /m- CORPUS "$out"
add_case 'jikaen corpus out > reports' all -o "$work/reports" -e /dev/null -- \
  "$jikaen" CORPUS "$out"
# The extended forms and the words, beside the same run without them (for
# UTF-8 text the extended forms are on by default: /e- turns them off).
add_case 'jikaen /m- /e+ /w+ corpus out' all -o /dev/null -e /dev/null -- "$jikaen" /m- /e+ /w+ CORPUS "$out"
add_case 'jikaen /m- /e- corpus out' utf8 -o /dev/null -e /dev/null -- "$jikaen" /m- /e- CORPUS "$out"
# The same pass held to one processor, where it runs on one thread.
add_case 'taskset -c 0 jikaen /m- corpus out' all -o /dev/null -e /dev/null -- \
  taskset -c 0 "$jikaen" /m- CORPUS "$out"
# On two processors: the threads with one processor beside the main one.
add_case 'taskset -c 0,1 jikaen /m- corpus out' all -o /dev/null -e /dev/null -- \
  taskset -c 0,1 "$jikaen" /m- CORPUS "$out"
add_case 'taskset -c 0,1 jikaen corpus out > reports' all -o "$work/reports" -e /dev/null -- \
  taskset -c 0,1 "$jikaen" CORPUS "$out"
# Through a pipe, where the input is no regular file, beside cat copying
# through the same pipe: "${pipe_from[@]}" CORPUS COMMAND... runs
# cat CORPUS | COMMAND...
pipe_from=(sh -c 'file=$1; shift; cat "$file" | "$@"' sh)
base='cat corpus | cat > out'
add_case 'cat corpus | cat > out' all -o "$out" -- "${pipe_from[@]}" CORPUS cat
add_case 'cat corpus | jikaen /m- - out' all -o /dev/null -e /dev/null -- \
  "${pipe_from[@]}" CORPUS "$jikaen" /m- - "$out"
add_case 'cat corpus | jikaen ENC /m- - out' all -o /dev/null -e /dev/null -- \
  "${pipe_from[@]}" CORPUS "$jikaen" ENC /m- - "$out"
base='cat corpus > out'

# Many small files: the first 4 MB of the CR LF corpus cut after line feeds
# into 1,000 files of about 4 KB (100 of about 1 KB for --smoke; their
# pristine copy in files.orig), each
# converted by a run of its own in a shell loop beside the same loop of cat,
# and all of them converted in place by one run beside the floor of that,
# a program that copies each file to a new one beside it and renames it
# over; the files are put back before every run.
small=$work/files
mkdir "$small.orig" "$work/loop"
head -c $((4 << 20)) "${corpus_file[CR LF]}" >"$work/head.txt"
count=$([ "$smoke" = 1 ] && echo 100 || echo 1000)
split -n l/"$count" -d -a 4 "$work/head.txt" "$small.orig/f"
rm "$work/head.txt"
cp -r "$small.orig" "$small"
files="$count files"
corpus_file[$files]=$small
corpus_bytes[$files]=$(cat "$small"/* | wc -c)
loop_out=$work/loop/out
base='loop: cat f > out'
add_case 'loop: cat f > out' "$files" -o /dev/null -- \
  sh -c 'for f in "$1"/*; do rm -f "$0"; cat "$f" > "$0" || exit 1; done' "$loop_out" CORPUS
add_case 'loop: jikaen /m- f out' "$files" -o /dev/null -e /dev/null -- \
  sh -c 'for f in "$2"/*; do rm -f "$0"; "$1" /m- "$f" "$0" || exit 1; done' "$loop_out" \
  "$jikaen" CORPUS
# The floor of a run onto a new name: a small program that takes the name
# and writes the file beside it, renamed over it.
add_case 'loop: copy f to a new file and rename it to out' "$files" -o /dev/null -- \
  sh -c 'for f in "$2"/*; do rm -f "$0"; "$1" --to "$0" "$f" || exit 1; done' "$loop_out" \
  "$copy_rename" CORPUS
setup="rm -rf $(printf %q "$small") && cp -r $(printf %q "$small.orig") $(printf %q "$small")"
base='copy to a new file and rename, each file'
add_case 'copy to a new file and rename, each file' "$files" -o /dev/null -- \
  sh -c '"$0" "$1"/*' "$copy_rename" CORPUS
add_case 'jikaen --in-place /m- files' "$files" -o /dev/null -e /dev/null -- \
  sh -c '"$0" --in-place /m- "$1"/*' "$jikaen" CORPUS
setup=''
base='cat corpus > out'

# One measurement into $seconds (wall time), $processor (user + system time)
# and $kib (peak memory); ends the script when the command fails.
measure() {
  rm -f "$out" "$work/reports"
  local status user system
  read -r seconds kib status user system < <("$runstat" "$@")
  if [ "$status" != 0 ]; then
    echo "exit status $status: $*" >&2
    exit 1
  fi
  processor=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.6f", u + s }')
}

declare -A times processor_times
for ((run = 0; run < runs; run++)); do
  for i in "${!commands[@]}"; do
    [ -z "${setups[$i]}" ] || eval "${setups[$i]}"
    eval "measure ${commands[$i]}"
    times[$i]+="$seconds "
    processor_times[$i]+="$processor "
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# a / b to two places, or "-" when b is 0 (a run too short to measure).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }

declare -A wall_median processor_median
for i in "${!labels[@]}"; do
  wall_median[$i]=$(echo "${times[$i]}" | median)
  processor_median[$i]=$(echo "${processor_times[$i]}" | median)
done

echo "Corpora: $size MB of Shift-JIS text, as CR LF lines (${corpus_bytes[CR LF]} bytes) and as the"
echo "same lines ending in LF (${corpus_bytes[LF]} bytes), and both converted to UTF-8"
echo "(${corpus_bytes[UTF-8 CR LF]} and ${corpus_bytes[UTF-8 LF]} bytes) and to EUC-JP"
echo "(${corpus_bytes[EUC-JP CR LF]} and ${corpus_bytes[EUC-JP LF]} bytes); median of $runs runs each."
echo "Machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p'), $(free -g | awk '/^Mem:/ { print $2 }') GB memory."
echo "Processor time is user + system time; both ratios are to the wall time of cat on the same corpus"
echo "(for the rows through a pipe, of \`cat corpus | cat > out\`)."
echo
echo "| command | corpus | median wall time (s) | throughput (MB/s) | time / cat | median processor time (s) | processor time / cat |"
echo "|---|---|---:|---:|---:|---:|---:|"
for i in "${!labels[@]}"; do
  name=${corpora[$i]}
  cat_wall=${wall_median[${case_of["${bases[$i]}|$name"]}]}
  awk -v label="${labels[$i]}" -v name="$name" -v m="${wall_median[$i]}" \
    -v b="${corpus_bytes[$name]}" -v p="${processor_median[$i]}" \
    -v time_ratio="$(ratio "${wall_median[$i]}" "$cat_wall")" \
    -v processor_ratio="$(ratio "${processor_median[$i]}" "$cat_wall")" \
    'BEGIN { printf "| `%s` | %s | %.3f | %.0f | %s | %.3f | %s |\n", label, name, m, b / 1048576 / m, time_ratio, p, processor_ratio }'
done
echo
for name in "${corpus_names[@]}"; do
  all_label=$(label_on 'jikaen /m-' "$name")
  all=${case_of["$all_label corpus out|$name"]:-}
  one=${case_of["taskset -c 0 $all_label corpus out|$name"]:-}
  [ -n "$all" ] && [ -n "$one" ] || continue
  echo "Processor time of \`$all_label\` / processor time of \`taskset -c 0 $all_label\`, $name:" \
    "$(ratio "${processor_median[$all]}" "${processor_median[$one]}")"
done

for name in "${corpus_names[@]}"; do
  with=${case_of["jikaen /m- /e+ /w+ corpus out|$name"]:-}
  without=${case_of["jikaen /m- /e- corpus out|$name"]:-${case_of["jikaen /m- corpus out|$name"]:-}}
  [ -n "$with" ] && [ -n "$without" ] || continue
  echo "Wall time of \`jikaen /m- /e+ /w+\` / wall time without them, $name:" \
    "$(ratio "${wall_median[$with]}" "${wall_median[$without]}")"
done

# The peak memory, as a median too: the worker threads make it vary by some
# pages from run to run. The 1 GB input is made here and removed at once
# (with its output, 2 GB of disk between them).
memory_labels=('1 MB input' "$size MB input")
memory_files=("$work/small.txt" "${corpus_file[CR LF]}")
if [ "$gigabyte" = 1 ]; then
  "$corpus_maker" 1024 "$work/gigabyte.txt"
  memory_labels+=('1 GB input')
  memory_files+=("$work/gigabyte.txt")
fi
declare -A kibs
for ((run = 0; run < runs; run++)); do
  for m in "${!memory_files[@]}"; do
    measure -o /dev/null -e /dev/null -- "$jikaen" /m- "${memory_files[$m]}" "$out"
    kibs[$m]+="$kib "
  done
done
rm -f "$work/gigabyte.txt" "$out"
header="| peak memory of \`jikaen /m-\` (median, CR LF corpus) |"
rule="|---|"
row="| maximum resident set size |"
for m in "${!memory_files[@]}"; do
  header+=" ${memory_labels[$m]} |"
  rule+="---:|"
  row+=" $(echo "${kibs[$m]}" | median) KiB |"
done
echo
echo "$header"
echo "$rule"
echo "$row"
