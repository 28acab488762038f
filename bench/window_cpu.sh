#!/usr/bin/env bash
# CPU share of the real application's process (user + system time from /proc/PID/stat, as a
# percentage of one core) while its window sits still, in three states:
#   1. an empty space, stopped;
#   2. a session of 32 objects (loopers, sequencers and grain clouds playing audio files), stopped;
#   3. the same session playing.
# The application runs on a virtual X display with a private home whose ALSA default device is
# paced like a sound card (no sound card needed); it is driven as a user would drive it, with
# xdotool: File > Open answers through a stand-in desktop file chooser, Play is clicked.
#
#   bench/window_cpu.sh [--app PATH] [--size WIDTHxHEIGHT] [--seconds S] [--repeat N] [--objects N] [--floor]
#
# Defaults: the Release build of build/bench (built first), 1600x1000, 10 s, 1 repeat, 32 objects.
# --app measures another executable (an older build, say) in the same way; the session writer
# is still taken from build/bench. Other work on the machine shows in the figures: repeat, and
# read the range. Waking costs too: the application refreshes its windows 60 times a second on a
# virtual display (which reports no refresh rate), and every wake-up counts, more so on a virtual
# machine. --floor measures, in each run, a window that draws nothing (bench/tools/BareWindow.cpp),
# refreshed as the application refreshes its windows, the same way: what any window costs at rest
# on this machine.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build/bench"
APP="" SIZE="1600x1000" SECONDS_EACH=10 REPEAT=1 OBJECTS=32 FLOOR=""

while [[ $# -gt 0 ]]; do
    case "$1" in
        --app) APP="$(realpath "$2")"; shift 2 ;;
        --size) SIZE="$2"; shift 2 ;;
        --seconds) SECONDS_EACH="$2"; shift 2 ;;
        --repeat) REPEAT="$2"; shift 2 ;;
        --objects) OBJECTS="$2"; shift 2 ;;
        --floor) FLOOR=1; shift ;;
        --on-display) ON_DISPLAY=1; shift ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

if [[ -z "${ON_DISPLAY:-}" ]]; then
    for tool in xvfb-run xdotool; do
        command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
    done
    launcher=()
    command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVO_BUILD_TESTS=ON "${launcher[@]}" >/dev/null
    targets=(--target TolvoCanvasSession --target TolvoBareWindow)
    [[ -z "$APP" ]] && targets+=(--target Tolvo)
    cmake --build "$BUILD" "${targets[@]}" >/dev/null
    [[ -z "$APP" ]] && APP="$BUILD/Tolvo_artefacts/Release/Tolvo"
    # A screen larger than the window, so all of it lies on the screen.
    exec xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" \
        "$0" --on-display --app "$APP" --size "$SIZE" --seconds "$SECONDS_EACH" --repeat "$REPEAT" --objects "$OBJECTS" ${FLOOR:+--floor}
fi

WIDTH="${SIZE%x*}" HEIGHT="${SIZE#*x}"
work="$(mktemp -d)"
pid=""
cleanup() {
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

home="$work/home"
session="$home/Bench.quendo"
mkdir -p "$home/bin"
"$BUILD/bench/TolvoCanvasSession" "$session" "$OBJECTS"

# The desktop's file chooser answers at once with the session folder; nothing is revealed.
printf '#!/bin/sh\nprintf "%%s\\n" "%s"\n' "$session" >"$home/bin/zenity"
printf '#!/bin/sh\nexit 0\n' >"$home/bin/xdg-open"
chmod +x "$home/bin/zenity" "$home/bin/xdg-open"

# The default ALSA device takes 48 kHz stereo 16-bit samples (192000 bytes a second) about as
# fast as a sound card would, a tenth of a second at a time, and throws them away.
cat >"$home/.asoundrc" <<'EOF'
pcm.!default {
    type plug
    slave { pcm "bench_paced" format S16_LE rate 48000 channels 2 }
}
pcm.bench_paced {
    type file
    slave.pcm "bench_sink"
    format "raw"
    file "|exec sh -c 'while [ \"$(dd bs=19200 count=1 iflag=fullblock status=none | wc -c)\" -gt 0 ]; do sleep 0.07; done'"
}
pcm.bench_sink { type null }
EOF

ticks_per_second="$(getconf CLK_TCK)"

# utime + stime of the process, in clock ticks.
cpu_ticks() {
    # The name in field 2 may hold spaces: count the fields after its closing parenthesis.
    local stat
    stat="$(cat "/proc/$pid/stat")"
    stat="${stat##*) }"
    read -r -a fields <<<"$stat"
    echo $((fields[11] + fields[12]))
}

# Percentage of one core over the measuring time.
measure() {
    local before after
    before="$(cpu_ticks)"
    sleep "$SECONDS_EACH"
    after="$(cpu_ticks)"
    awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$SECONDS_EACH" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}

# One value (X, Y, WIDTH, HEIGHT) of a window's geometry.
geometry() {
    xdotool getwindowgeometry --shell "$1" | sed -n "s/^$2=//p"
}

# The main window: the application replaces its first small native window while it starts.
main_window() { # [the window's name]
    local id
    for id in $(xdotool search --name "${1:-Tolvo}" 2>/dev/null); do
        if (($(geometry "$id" WIDTH) >= 640)); then
            echo "$id"
            return 0
        fi
    done
    return 1
}

wait_for() { # a command, a timeout in tenths of a second
    local tries=0
    until eval "$1" >/dev/null 2>&1; do
        ((tries++ >= $2)) && return 1
        sleep 0.1
    done
}

# Starts a program, places its main window and rests the pointer outside it; sets pid and window.
start_window() { # name, program and arguments
    local name="$1"
    shift
    rm -f "$home/app.log"
    HOME="$home" PATH="$home/bin:$PATH" XDG_RUNTIME_DIR="" "$@" >"$home/app.log" 2>&1 &
    pid=$!

    wait_for "main_window '$name'" 300 || { echo "no main window" >&2; cat "$home/app.log" >&2; exit 1; }
    window="$(main_window "$name")"
    xdotool windowmove --sync "$window" 0 0 >/dev/null
    xdotool windowsize --sync "$window" "$WIDTH" "$HEIGHT" >/dev/null
    if [[ "$(geometry "$window" WIDTH)x$(geometry "$window" HEIGHT)" != "${WIDTH}x${HEIGHT}" ]]; then
        echo "the window is $(geometry "$window" WIDTH)x$(geometry "$window" HEIGHT), not ${WIDTH}x${HEIGHT}" >&2
        exit 1
    fi
    xdotool windowfocus --sync "$window"
    # The pointer rests outside the window, as while the user is elsewhere.
    xdotool mousemove --sync $((WIDTH + 100)) $((HEIGHT + 100))
    sleep 3 # start-up work settles
}

stop_window() {
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
}

results=()
for ((run = 1; run <= REPEAT; run++)); do
    floor=""
    if [[ -n "$FLOOR" ]]; then
        start_window "Bare Window" "$BUILD/bench/TolvoBareWindow"
        floor="$(measure)"
        stop_window
    fi

    start_window Tolvo "$APP"
    empty="$(measure)"

    xdotool key --delay 80 ctrl+o
    wait_for "xdotool search --name '^Bench - Tolvo\$'" 300 || { echo "the session did not open" >&2; exit 1; }
    sleep 3 # the files decode and the canvas fills its caches
    stopped="$(measure)"

    # Play, at the left end of the transport bar: the bar is the 40 px strip above the 36 px
    # space tabs, and its play button the first square in it.
    xdotool mousemove --sync 20 $(($(geometry "$window" Y) + $(geometry "$window" HEIGHT) - 36 - 20)) click 1
    xdotool mousemove --sync $((WIDTH + 100)) $((HEIGHT + 100))
    sleep 2
    playing="$(measure)"

    stop_window
    echo "run $run: empty stopped ${empty} %, $OBJECTS objects stopped ${stopped} %, $OBJECTS objects playing ${playing} % (${WIDTH}x${HEIGHT})${floor:+; a window that draws nothing ${floor} %}"
    results+=("$empty $stopped $playing ${floor:-}")
done

if ((REPEAT > 1)); then
    columns=(1 2 3)
    [[ -n "$FLOOR" ]] && columns+=(4)
    for column in "${columns[@]}"; do
        printf '%s\n' "${results[@]}" | awk -v c="$column" '{ print $c }' | sort -g \
            | awk '{ v[NR] = $1 } END { printf "%.1f-%.1f %% (median %.1f)\n", v[1], v[NR], NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
    done | paste -sd ';' | awk -F ';' -v n="$OBJECTS" '{ printf "range: empty stopped %s, %d objects stopped %s, %d objects playing %s%s\n", $1, n, $2, n, $3, (NF > 3 ? "; a window that draws nothing " $4 : "") }'
fi
