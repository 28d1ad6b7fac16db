#!/usr/bin/env bash
# Builds the state stream body reader fuzzer with clang (libFuzzer, address and undefined-behaviour
# sanitizers, any undefined behaviour fatal) into build/fuzz-state and runs it on a working copy of
# the committed seed corpus.
# Usage: tests/transform/fuzz/run_fuzz.sh [SECONDS]   (default 600)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../host/fuzz/fuzz_build.sh"
out="$fuzz_root/build/fuzz-state"
seconds="${1:-600}"
mkdir -p "$out/corpus"

# The two fixture effects the reader is fuzzed against.
build_fixtures "$out/fixtures"

clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DKS_FUZZ_FIXTURE_DIR="\"$out/fixtures\"" -o "$out/state_body_fuzz" "$here/state_body_fuzz.cpp" \
    "$fuzz_root/adapter/dx/state_stream.cpp" "${host_sources[@]}" -ldl

# New inputs go to build/fuzz-state/corpus; the committed seeds stay as they are.
(cd "$out" && ./state_body_fuzz -max_total_time="$seconds" -close_fd_mask=2 -print_final_stats=1 \
    "$out/corpus" "$here/corpus")
