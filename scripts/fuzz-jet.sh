#!/usr/bin/env bash
# Builds the Jet reader's fuzz target (clang, libFuzzer, AddressSanitizer)
# into build-fuzz/ (or $STELLANA_FUZZ_BUILD_DIR) and runs it for a bounded
# time (STELLANA_FUZZ_SECONDS, 60 by default) from the Jet test files as its
# corpus. Exits non-zero on the first crash, leak or hang, whose input
# libFuzzer leaves in the build folder as crash-*/leak-*/timeout-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${STELLANA_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${STELLANA_FUZZ_SECONDS:-60}
cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
# The corpus grows in the build folder; the test files stay as they are.
corpus="$build/corpus"
mkdir -p "$corpus"
cp -n "$root"/tests/data/jet/*.mdb "$corpus"/
cd "$build"
./fuzz_jetreader -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
  -print_final_stats=1 "$corpus" 2>&1 | tail -n 25
exit "${PIPESTATUS[0]}"
