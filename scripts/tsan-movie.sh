#!/usr/bin/env bash
# The movie tests under ThreadSanitizer: each movie's picture and sound track
# decode on threads of their own and hand their frames and samples over under
# small locks, which these tests drive through open, play, pause, seek and
# close, on the movie source alone and on movie graphs with their sounds
# through the library's mixer (the road's tests are left out). The library
# is built with clang by its own CMake in a tree of its own (build/tsan-movie,
# the library alone), then the tests, and the archive packer one of them runs,
# are compiled and linked against it and what its package file names, and run
# in a share per core at once; FFmpeg and SDL stay uninstrumented (the movie
# files keep each decoder to one thread under ThreadSanitizer), so what is
# checked is our own hand-over. Exits non-zero when a test fails or a data
# race is reported.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
out=$ROOT/build/tsan-movie
CXX=${CXX_FUZZ:-clang++}
FLAGS=(-std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=thread)
SOURCES=(
  tests/library/movie/movie_source_test.cpp
  tests/library/movie/movie_graph_test.cpp
  tests/library/movie/movie_sound_test.cpp
)
# Under the sanitizer its own operator new serves the graph tests (below):
# the one that makes a movie's thread run out of memory cannot.
TESTS='MovieSource.*:MovieGraphs.*:MovieSound.*:MovieOutput.*:-MovieGraphs.AMovieWhoseThreadRunsOutOfMemory*'

echo "tsan-movie: building the library"
cmake -S "$ROOT" -B "$out/library" -G Ninja -DCMAKE_BUILD_TYPE= -DZV_LIBRARY_ONLY=ON -DZV_WERROR=OFF \
  -DCMAKE_C_COMPILER="${CC_FUZZ:-clang}" -DCMAKE_CXX_COMPILER="$CXX" \
  "-DCMAKE_C_FLAGS=${FLAGS[*]:1}" "-DCMAKE_CXX_FLAGS=${FLAGS[*]:1}" >/dev/null
cmake --build "$out/library" --target zovav_inner -j "$(nproc)" >/dev/null
inner=$out/library/libzovav_inner.a
# What the library links: the modules and flags its package file names.
modules=$(sed -n 's/^Requires[^:]*: //p' "$out/library/zovav.pc")
LIBS=($(pkg-config --libs $modules) $(sed -n 's/^Libs: .*-lzovav//p' "$out/library/zovav.pc") -lgtest -lgtest_main
      -pthread)

echo "tsan-movie: building the movie tests"
mkdir -p "$out/obj" "$out/work"
INCLUDES=(-I"$ROOT/library" -I"$ROOT/library/include" -I"$ROOT/game" -I"$ROOT/tests" $(pkg-config --cflags $modules))
"$CXX" "${FLAGS[@]}" -I"$ROOT/library" -I"$ROOT/library/include" -I"$ROOT/assets/tools" "$ROOT/assets/tools/zvpack.cpp" \
  "$ROOT/assets/tools/lz_encode.cpp" "$inner" "${LIBS[@]}" -o "$out/zvpack" &
objs=() pids=($!)
for src in "${SOURCES[@]}"; do
  obj=$out/obj/$(echo "$src" | tr '/' '_').o
  objs+=("$obj")
  "$CXX" "${FLAGS[@]}" "${INCLUDES[@]}" -DZVPACK_PATH="\"$out/zvpack\"" -c "$ROOT/$src" -o "$obj" &
  pids+=($!)
  # One compile per core at a time.
  if [ ${#pids[@]} -ge "$(nproc)" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
done
for p in "${pids[@]}"; do wait "$p"; done
# The graph tests define an operator new of their own (which runs out on
# request), as the sanitizer's runtime does: the runtime's is taken.
"$CXX" -fsanitize=thread -Wl,--allow-multiple-definition "${objs[@]}" "$inner" "${LIBS[@]}" -o "$out/movie_tsan"

# A share of the tests per core, each in a folder of its own.
shards=$(nproc)
echo "tsan-movie: running them, in $shards shares at once"
pids=()
for i in $(seq 0 $((shards - 1))); do
  mkdir -p "$out/work/$i"
  (cd "$out/work/$i" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
     TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
     "$out/movie_tsan" --gtest_filter="$TESTS" --gtest_brief=1 >"$out/work/$i.log" 2>&1) &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    failed=1
    # The failures and the race report, without the library's log lines.
    grep -aE -A12 'Failure$|WARNING: ThreadSanitizer' "$out/work/$i.log" | head -300
    echo "tsan-movie: share $i failed (its whole output: $out/work/$i.log)"
  fi
  grep -aE '^\[  PASSED  \]' "$out/work/$i.log" || true
done
exit $failed
