#!/usr/bin/env bash
# Builds the fuzz targets with Clang and libFuzzer in build/fuzz (the whole tree under AddressSanitizer
# and UndefinedBehaviorSanitizer, ROSTER_FUZZ) and runs each for a bounded time, starting from its seed
# corpus in fuzz/corpus. Inputs the fuzzer adds are kept in build/fuzz/corpus, never in the tree; an
# input that crashes a target or breaks one of its checks is left in build/fuzz/crashes, and the run
# fails.
#
#   tools/run-fuzzers.sh [TARGET...]      (default: every target)
#
# ROSTER_FUZZ_SECONDS  seconds per target (default 20)
# ROSTER_FUZZ_TOTAL    when set, the seconds all the runs may take together: with fewer jobs than
#                      targets each target gets less time (at least 5 s), so that the runs fit
# ROSTER_JOBS          targets run side by side, and compile jobs (default: one per core)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz"
seconds="${ROSTER_FUZZ_SECONDS:-20}"
jobs="${ROSTER_JOBS:-$(nproc)}"
"$root/tools/ensure-packages.sh" clang libclang-rt-dev cmake ninja-build libncurses-dev zlib1g-dev pkg-config \
  libcairo2-dev libfontconfig1-dev libpugixml-dev

# The longest input per target: whole index files and help files need more than the default 4096 bytes.
declare -A max_len=([index_page_fuzzer]=16384 [help_file_fuzzer]=12000 [data_file_fuzzer]=8192 [label_sheets_fuzzer]=8192)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(cd "$root/fuzz/corpus" && ls -d ./*_fuzzer | sed 's|^\./||')
fi

if [ -n "${ROSTER_FUZZ_TOTAL:-}" ]; then
  rounds=$(((${#targets[@]} + jobs - 1) / jobs))
  fitted=$((ROSTER_FUZZ_TOTAL / rounds))
  [ "$fitted" -lt 5 ] && fitted=5
  [ "$fitted" -lt "$seconds" ] && seconds=$fitted
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DROSTER_FUZZ=ON -DROSTER_TESTS=OFF -DROSTER_BENCHMARKS=OFF >/dev/null
build_targets=()
for target in "${targets[@]}"; do build_targets+=(--target "$target"); done
cmake --build "$build" -j "$jobs" "${build_targets[@]}"

mkdir -p "$build/crashes" "$build/logs"
run_one() {
  local target="$1" corpus="$build/corpus/$1"
  mkdir -p "$corpus"
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                 -artifact_prefix="$build/crashes/$target-")
  [ -n "${max_len[$target]:-}" ] && options+=(-max_len="${max_len[$target]}")
  if UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" ASAN_OPTIONS="detect_leaks=1" \
    "$build/fuzz/$target" "${options[@]}" "$corpus" "$root/fuzz/corpus/$target" >"$build/logs/$target.log" 2>&1; then
    printf '%-28s %s\n' "$target" "$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$target.log" |
      grep -o '[0-9]*$') inputs, no fault"
  else
    printf '%-28s FAULT, see %s\n' "$target" "$build/logs/$target.log"
    tail -n 40 "$build/logs/$target.log"
    return 1
  fi
}

failed=0
pids=()
names=()
for target in "${targets[@]}"; do
  # Never more targets at once than jobs.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || failed=1; done
  run_one "$target" &
  pids+=($!)
  names+=("$target")
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
if [ "$failed" -ne 0 ]; then
  echo "A fuzz target found a fault: the inputs are in $build/crashes (replay one with: $build/fuzz/TARGET FILE)" >&2
  exit 1
fi
echo "Fuzzing: ${#targets[@]} targets, ${seconds} s each, no fault"
