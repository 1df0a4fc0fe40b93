#!/usr/bin/env bash
# Runs one fuzz target for a bounded time from its seeds: the repository's
# files of its kind (tests/data, resources), the regression inputs kept in
# tests/data/fuzz/<target>, and small seeds made by fuzz/seeds.py. Exits 0
# when libFuzzer found no crash, overrun, leak, hang or allocation of more
# than 1 GB; a finding is kept in build/fuzz/findings. The last lines of the
# log (executions, coverage, peak memory) are printed either way.
#   fuzz/run.sh TARGET SECONDS [CORPUS_DIR]
# Without CORPUS_DIR the corpus is a temporary folder (a brief run, the same
# every time: a fixed seed); with it, the corpus grows there and is kept (a
# long run, seeded by the time). The log is
# build/fuzz/logs/TARGET.log (TARGET-long.log with CORPUS_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=$1 seconds=$2 corpus=${3:-}
binary=$("$root/fuzz/build.sh" "$target" | tail -1)
work=$(mktemp -d /tmp/zarir-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
seed_args=(-seed=1)
log=$root/build/fuzz/logs/$target.log
if [ -z "$corpus" ]; then
  corpus=$work/corpus
else
  mkdir -p "$corpus"
  corpus=$(cd "$corpus" && pwd)
  seed_args=()
  log=$root/build/fuzz/logs/$target-long.log
  # A long run keeps its own copy of the program: the build may change
  # under it meanwhile.
  cp "$binary" "$work/$target"
  binary=$work/$target
fi
mkdir -p "$corpus" "$work/seeds" "$root/build/fuzz/findings" "$root/build/fuzz/logs"

data=$root/tests/data
dict=
case "$target" in
  fuzz_bmp)
    dict=bmp
    cp "$data"/bmpsuite/{g,q,b}/*.bmp "$work/seeds/" ;;
  fuzz_image)
    dict=pictures
    cp "$data"/decode/* "$data"/bmpsuite/g/*.bmp "$work/seeds/" ;;
  fuzz_trace)
    dict=pictures
    cp "$data"/decode/ring-* "$data"/decode/png-pal4.png "$data"/decode/png-rgba8-interlaced-3x2.png \
      "$data"/decode/gif-local.gif "$work/seeds/" ;;
  fuzz_help)
    dict=help
    cp "$root"/resources/tracer/IntHelp.txt "$work/seeds/" ;;
  # fuzz/seeds.py makes all of these.
  fuzz_messages) dict=messages ;;
  fuzz_sprites) dict=sprites ;;
  fuzz_uninstall) dict=uninstall ;;
  *) echo "fuzz/run.sh: no target $target" >&2; exit 2 ;;
esac
python3 "$root/fuzz/seeds.py" "$target" "$work/seeds"
if [ -d "$data/fuzz/$target" ]; then cp "$data/fuzz/$target"/* "$work/seeds/"; fi

# One process on one core, nicer than the tests beside it; slow inputs count
# as hangs and a single allocation of more than 1 GB is a finding too. The
# limit is in elapsed seconds: a whole trace of the largest picture the
# trace target takes needs about 3 s of processor time under the sanitizers,
# which on a shared, loaded machine can stretch past 10 s.
hang=10
[ "$target" = fuzz_trace ] && hang=30
dict_args=()
[ -n "$dict" ] && dict_args=(-dict="$root/fuzz/$dict.dict")
status=0
(cd "$work" && nice -n 10 timeout $((seconds + 120)) "$binary" "$corpus" "$work/seeds" \
  "${seed_args[@]}" "${dict_args[@]}" -max_total_time="$seconds" -timeout="$hang" -rss_limit_mb=2048 \
  -malloc_limit_mb=1024 -max_len=65536 -print_final_stats=1 \
  -artifact_prefix="$root/build/fuzz/findings/$target-" 2>"$log") || status=$?
grep -E "^#[0-9]+[[:space:]]+(INITED|DONE)" "$log" | tail -2 || true
grep -E "stat::number_of_executed_units|stat::peak_rss_mb|stat::new_units_added" "$log" || true
if [ "$status" -ne 0 ]; then
  tail -40 "$log"
  echo "$target: a finding (status $status); the input is in build/fuzz/findings"
  exit 1
fi
echo "$target: no crash, leak or hang in $seconds seconds"
