#!/usr/bin/env bash
# Instructions per second of audio for the reference scene (64 objects unless given), counted by
# callgrind over the audio callback alone: building the scene and decoding its file are left
# out. Instruction counts, unlike times, hold steady on a busy machine.
#
#   bench/callgrind.sh [objects] [seconds] [mono]      (builds build/bench in Release first)
#
# "mono" renders the scene on a mono file.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OBJECTS="${1:-64}"
SECONDS_OF_AUDIO="${2:-1}"
SCENE=()
[[ "${3:-}" == mono ]] && SCENE=(--mono)
BUILD="$ROOT/build/bench"

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVO_BUILD_TESTS=ON \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -g" "-DCMAKE_C_FLAGS_RELEASE=-O3 -DNDEBUG -g" "${launcher[@]}" >/dev/null
cmake --build "$BUILD" --target TolvoRenderScene >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    --toggle-collect='AudioEngine::audioDeviceIOCallbackWithContext*' \
    "$BUILD/bench/TolvoRenderScene" "${SCENE[@]}" "$OBJECTS" "$SECONDS_OF_AUDIO" "$work/render.f32" 2>"$work/valgrind.log"

# The largest inclusive shares, for seeing where the instructions go.
callgrind_annotate --inclusive=yes --threshold=99 "$work/callgrind.out" 2>/dev/null \
    | grep -E '^ *[0-9,]+ \(' | head -40 | cut -c1-160 || true # head ends the pipe early

total="$(callgrind_annotate "$work/callgrind.out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')"
awk -v total="$total" -v seconds="$SECONDS_OF_AUDIO" -v objects="$OBJECTS" -v scene="${SCENE[*]:+ (mono file)}" 'BEGIN {
    blocks = int (seconds * 48000 / 512 + 0.999999); audio = blocks * 512 / 48000
    printf "%d objects%s: %.3f G instructions per second of audio (%.0f instructions over %.3f s)\n", objects, scene, total / audio / 1e9, total, audio }'
