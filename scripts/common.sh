# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

BUILD_PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache clang-format
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev libgif-dev zlib1g-dev libcurl4-openssl-dev
    libfftw3-dev libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxrandr-dev
    libxinerama-dev libxcursor-dev libxcomposite-dev
    libgtest-dev libgmock-dev libbenchmark-dev
)
# jackd2: the JACK server the tests start with its dummy driver, under a name of their own.
# zam-plugins: third-party VST3 effects the engine is tested against (skipped where absent).
# openbox: the window manager under which the dialogs' placement is tested, as on a desktop.
TEST_PACKAGES=(xvfb xauth x11-utils fonts-dejavu-core sox xdotool jackd2 zam-plugins openbox)

install_missing() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# Configure and build one build type into build/<dir>.
build_tolvo() {
    local type="$1" dir="$2"; shift 2
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$ROOT" -B "$ROOT/build/$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "$@"
    cmake --build "$ROOT/build/$dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
}

# Every C++ file of ours is kept in the style of .clang-format; lists the files that differ.
check_format() {
    local differ
    differ=$(cd "$ROOT" && git ls-files -z -- '*.cpp' '*.h' \
        | xargs -0 -r -n 16 -P "$(nproc)" sh -c 'for f; do clang-format --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || echo "  $f"; done' sh)
    if [ -n "$differ" ]; then
        echo "These files differ from the style of .clang-format (clang-format -i <file> mends them):" >&2
        echo "$differ" >&2
        return 1
    fi
}
