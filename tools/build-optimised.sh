#!/usr/bin/env bash
# Configures and builds the optimised tree, build/optimised: Clang, -O2, every warning an error, tests and
# benchmarks built. With arguments only those targets are built. run-tests runs its tests and
# run-benchmarks its benchmarks. ROSTER_JOBS caps the parallel compile jobs (default: one per core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/optimised"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG" -DROSTER_WERROR=ON -DROSTER_TESTS=ON \
  -DROSTER_BENCHMARKS=ON >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j "${ROSTER_JOBS:-$(nproc)}" "${targets[@]}"
