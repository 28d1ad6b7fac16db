#!/usr/bin/env bash
# Builds the preset/bank reader fuzzer with clang (libFuzzer, address and undefined-behaviour
# sanitizers, any undefined behaviour fatal) into build/fuzz and runs it on a working copy of the committed seed corpus.
# Usage: tests/host/fuzz/run_fuzz.sh [SECONDS]   (default 600)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out="$root/build/fuzz"
seconds="${1:-600}"
mkdir -p "$out/fixtures" "$out/corpus"

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -I"$root/adapter/host" -I"$root/effects/framework"
       -I"$here/../fixtures")
host_sources=(vst_host.cpp preset_files.cpp host_callback.cpp host_timer_table.cpp plugin_config.cpp
              platform_posix.cpp)

# The two fixture effects the readers are fuzzed against.
for fixture in "fx_working kWorkingFlags 0x46785777" "fx_chunks kWorkingFlags|effFlagsProgramChunks 0x46784368"; do
  read -r name fixture_flags id <<<"$fixture"
  sed -e "s/@NAME@/$name/; s/@KIND@/Working/; s/@IDENTIFY@/kEffectIdentify/; s/@FLAGS@/$fixture_flags/" \
      -e "s/@INPUTS@/2/; s/@OUTPUTS@/2/; s/@PARAMS@/4/; s/@PROGRAMS@/3/; s/@UNIQUE_ID@/$id/" \
      "$here/../fixtures/fixture_shape.cpp.in" >"$out/fixtures/${name}_shape.cpp"
  clang++ "${flags[@]}" -fPIC -shared -fvisibility=hidden -o "$out/fixtures/$name.so" \
      "$here/../fixtures/fixture_entry.cpp" "$here/../fixtures/fixture_effect.cpp" "$out/fixtures/${name}_shape.cpp"
done

clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -DKS_FUZZ_FIXTURE_DIR="\"$out/fixtures\"" \
    -o "$out/preset_reader_fuzz" "$here/preset_reader_fuzz.cpp" "${host_sources[@]/#/$root/adapter/host/}" -ldl

# New inputs go to build/fuzz/corpus; the committed seeds stay as they are. Standard error (the
# readers' messages) is closed for speed.
"$out/preset_reader_fuzz" -max_total_time="$seconds" -close_fd_mask=2 -print_final_stats=1 \
    "$out/corpus" "$here/corpus"
