# Sourced by the fuzz run scripts: clang flags for the adapter's host code, its sources, and
# build_fixtures OUT, which builds the two fixture effects the fuzzers load into OUT.
fuzz_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
fixtures="$fuzz_root/tests/host/fixtures"
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -I"$fuzz_root/adapter/host" -I"$fuzz_root/adapter/dx"
       -I"$fuzz_root/effects/framework" -I"$fixtures" -I"$fuzz_root/tests/host/fuzz")
host_sources=(vst_host.cpp preset_files.cpp host_callback.cpp host_timer_table.cpp plugin_config.cpp
              platform_posix.cpp)
host_sources=("${host_sources[@]/#/$fuzz_root/adapter/host/}")

build_fixtures() {
  local out=$1 fixture name fixture_flags id
  mkdir -p "$out"
  for fixture in "fx_working kWorkingFlags 0x46785777" "fx_chunks kWorkingFlags|effFlagsProgramChunks 0x46784368"; do
    read -r name fixture_flags id <<<"$fixture"
    sed -e "s/@NAME@/$name/; s/@KIND@/Working/; s/@IDENTIFY@/kEffectIdentify/; s/@FLAGS@/$fixture_flags/" \
        -e "s/@INPUTS@/2/; s/@OUTPUTS@/2/; s/@PARAMS@/4/; s/@PROGRAMS@/3/; s/@UNIQUE_ID@/$id/" \
        "$fixtures/fixture_shape.cpp.in" >"$out/${name}_shape.cpp"
    clang++ "${flags[@]}" -fPIC -shared -fvisibility=hidden -o "$out/$name.so" \
        "$fixtures/fixture_entry.cpp" "$fixtures/fixture_effect.cpp" "$out/${name}_shape.cpp"
  done
}
