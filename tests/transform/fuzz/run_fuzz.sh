#!/usr/bin/env bash
# Builds the state stream body reader fuzzer with clang (libFuzzer, address and undefined-behaviour
# sanitizers, any undefined behaviour fatal) into build/fuzz-state and runs it on a working copy of
# the committed seed corpus.
# Usage: tests/transform/fuzz/run_fuzz.sh [SECONDS]   (default 600)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out="$root/build/fuzz-state"
seconds="${1:-600}"
fixtures="$root/tests/host/fixtures"
mkdir -p "$out/fixtures" "$out/corpus"

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -I"$root/adapter/host" -I"$root/adapter/dx"
       -I"$root/effects/framework" -I"$fixtures")
host_sources=(vst_host.cpp host_callback.cpp host_timer_table.cpp plugin_config.cpp preset_files.cpp
              platform_posix.cpp)

# The two fixture effects the reader is fuzzed against.
for fixture in "fx_working kWorkingFlags 0x46785777" "fx_chunks kWorkingFlags|effFlagsProgramChunks 0x46784368"; do
  read -r name fixture_flags id <<<"$fixture"
  sed -e "s/@NAME@/$name/; s/@KIND@/Working/; s/@IDENTIFY@/kEffectIdentify/; s/@FLAGS@/$fixture_flags/" \
      -e "s/@INPUTS@/2/; s/@OUTPUTS@/2/; s/@PARAMS@/4/; s/@PROGRAMS@/3/; s/@UNIQUE_ID@/$id/" \
      "$fixtures/fixture_shape.cpp.in" >"$out/fixtures/${name}_shape.cpp"
  clang++ "${flags[@]}" -fPIC -shared -fvisibility=hidden -o "$out/fixtures/$name.so" \
      "$fixtures/fixture_entry.cpp" "$fixtures/fixture_effect.cpp" "$out/fixtures/${name}_shape.cpp"
done

clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DKS_FUZZ_FIXTURE_DIR="\"$out/fixtures\"" -o "$out/state_body_fuzz" "$here/state_body_fuzz.cpp" \
    "$root/adapter/dx/state_stream.cpp" "${host_sources[@]/#/$root/adapter/host/}" -ldl

# New inputs go to build/fuzz-state/corpus; the committed seeds stay as they are.
(cd "$out" && ./state_body_fuzz -max_total_time="$seconds" -close_fd_mask=2 -print_final_stats=1 \
    "$out/corpus" "$here/corpus")
