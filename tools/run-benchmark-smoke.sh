#!/usr/bin/env bash
# The smoke pass of the benchmarks: each *_perftest program of build/optimised run once at a small size
# (ROSTER_BENCHMARK_SMOKE=1, testing/benchmark_size.h) and the shortest timing, so that a benchmark that
# no longer runs to its end fails run-tests. Nothing here is a measurement: the figures are thrown away.
# A program fails the pass when it exits with an error or reports a benchmark that stopped with an error.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/optimised"
mapfile -t benchmarks < <(find "$root" -path "$root/build" -prune -o -name '*_perftest.cc' -printf '%f\n' |
  sed 's/\.cc$//' | sort)
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
failed=()
for benchmark in "${benchmarks[@]}"; do
  started=$SECONDS
  if ! ROSTER_BENCHMARK_SMOKE=1 "$build/$benchmark" --benchmark_min_time=0.001 \
    --benchmark_out="$out/$benchmark.json" --benchmark_out_format=json >"$out/$benchmark.log" 2>&1; then
    failed+=("$benchmark")
    cat "$out/$benchmark.log"
  elif grep -q '"error_occurred": true' "$out/$benchmark.json"; then
    failed+=("$benchmark")
    grep -B3 -A2 '"error_occurred": true' "$out/$benchmark.json"
  fi
  printf '%-32s %3d s\n' "$benchmark" $((SECONDS - started))
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Benchmarks that did not run to their end: ${failed[*]}" >&2
  exit 1
fi
