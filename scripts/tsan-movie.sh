#!/usr/bin/env bash
# The movie source tests under ThreadSanitizer: each movie's picture decodes
# on a thread of its own and hands its frames over under a small lock, which
# these tests drive through open, play, pause, seek and close. Only the
# platform's movie files and that test program are built, with clang, in a
# small tree of their own (build/tsan-movie); FFmpeg stays uninstrumented
# and runs one thread per decoder (the movie files keep it to one under
# ThreadSanitizer), so what is checked is our own hand-over.
# Exits non-zero when a test fails or a data race is reported.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
out=$ROOT/build/tsan-movie
CXX=${CXX_FUZZ:-clang++}
FLAGS=(-std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=thread
       -I"$ROOT/library" -I"$ROOT/library/include" -I"$ROOT/tests")
SOURCES=(
  $(cd "$ROOT" && ls library/platform/movie_*.cpp)
  tests/library/movie/movie_source_test.cpp
)
LIBS=($(pkg-config --libs libavformat libavcodec libswscale libswresample libavutil) -lpng -ljpeg -lz
      -lgtest -lgtest_main -pthread)

mkdir -p "$out/obj" "$out/work"
echo "tsan-movie: building the movie source tests"
objs=() pids=()
for src in "${SOURCES[@]}"; do
  obj=$out/obj/$(echo "$src" | tr '/' '_').o
  objs+=("$obj")
  "$CXX" "${FLAGS[@]}" -c "$ROOT/$src" -o "$obj" &
  pids+=($!)
  # One compile per core at a time.
  if [ ${#pids[@]} -ge "$(nproc)" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
done
for p in "${pids[@]}"; do wait "$p"; done
"$CXX" -fsanitize=thread "${objs[@]}" "${LIBS[@]}" -o "$out/movie_source_tsan"

echo "tsan-movie: running them"
cd "$out/work"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "$out/movie_source_tsan" --gtest_brief=1
