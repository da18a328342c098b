#!/usr/bin/env bash
# ./dev.sh run   install what is missing, build, start Corvane
# ./dev.sh test  install what is missing, build, run every test through ctest
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="${CORVANE_BUILD_DIR:-$ROOT/build}"
JOBS="${CORVANE_JOBS:-$(nproc)}"

# Every Debian package the build and the tests need.
PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libqt5websockets5-dev
    qtmultimedia5-dev libqt5multimedia5-plugins qttools5-dev qttools5-dev-tools
    libqt5sql5-sqlite
    libssl-dev libx11-dev libxtst-dev libxi-dev
    libbenchmark-dev
    xvfb xauth sox nodejs desktop-file-utils pulseaudio-utils
    pulseaudio python3-fonttools fonts-font-awesome fonts-fork-awesome fonts-material-design-icons-iconfont fonts-elusive-icons
    python3
    openssl
    # device discovery, web views, speech transport, audio, local servers, packages
    libhidapi-dev libudev-dev
    qtwebengine5-dev libqt5webchannel5-dev
    libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc
    libsbc-dev sbc-tools libsamplerate0-dev libpulse-dev
    gstreamer1.0-plugins-good gstreamer1.0-pulseaudio
    libcpp-httplib-dev libquazip5-dev nginx-light
    # test tools and peers
    x11-utils imagemagick sqlite3 zip unzip curl iproute2 tinyproxy python3-aiosmtpd
    # benchmarks and the sanitizer/fuzzer build
    libspdlog-dev clang libclang-rt-14-dev
)

install_missing() {
    local missing=()
    for pkg in "${PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return
    fi
    echo "dev.sh: installing ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    # Another install may hold the package lock; wait for it instead of failing.
    $sudo apt-get -o DPkg::Lock::Timeout=900 update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
}

build() {
    local generator=()
    if [ ! -f "$BUILD/CMakeCache.txt" ]; then
        generator=(-G Ninja)
    fi
    cmake -S "$ROOT" -B "$BUILD" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CORVANE_CMAKE_ARGS:-}
    cmake --build "$BUILD" -j"$JOBS"
}

cmd="${1:-}"
case "$cmd" in
run)
    install_missing
    build
    shift
    exec "$BUILD/bin/Corvane" "$@"
    ;;
test)
    install_missing
    build
    shift
    cd "$BUILD"
    ctest --output-on-failure -j"$JOBS" "$@"
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
