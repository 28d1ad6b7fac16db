#!/usr/bin/env bash
# Builds the preset/bank reader fuzzer with clang (libFuzzer, address and undefined-behaviour
# sanitizers, any undefined behaviour fatal) into build/fuzz and runs it on a working copy of the committed seed corpus.
# Usage: tests/host/fuzz/run_fuzz.sh [SECONDS]   (default 600)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fuzz_build.sh"
out="$fuzz_root/build/fuzz"
seconds="${1:-600}"
mkdir -p "$out/corpus"

# The two fixture effects the readers are fuzzed against.
build_fixtures "$out/fixtures"

clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -DKS_FUZZ_FIXTURE_DIR="\"$out/fixtures\"" \
    -o "$out/preset_reader_fuzz" "$here/preset_reader_fuzz.cpp" "${host_sources[@]}" -ldl

# New inputs go to build/fuzz/corpus; the committed seeds stay as they are. Standard error (the
# readers' messages) is closed for speed.
"$out/preset_reader_fuzz" -max_total_time="$seconds" -close_fd_mask=2 -print_final_stats=1 \
    "$out/corpus" "$here/corpus"
