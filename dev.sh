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
    libqt5sql5-sqlite libqt5x11extras5-dev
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
    # Bluetooth LE: the BLE plug-in talks to BlueZ over the system bus (QtDBus)
    libqt5dbus5
    # Chinese UI texts
    fonts-wqy-microhei
    # test tools and peers
    x11-utils imagemagick sqlite3 zip unzip curl iproute2 tinyproxy python3-aiosmtpd strace
    # the presenter effects and capture window under Xvfb, with and without a compositor
    xcompmgr xdotool
    # the BLE tests' private bus and their BlueZ stand-in; the typing tests' portal stand-in
    dbus-daemon python3-dbus python3-gi
    # programs the typing output types into, and a window manager to type under
    xterm gir1.2-gtk-3.0 openbox x11-xserver-utils
    # typing on Wayland: the client library, its scanner and keymaps; for the tests
    # a headless compositor and its clipboard tool
    libwayland-dev libxkbcommon-dev
    sway wl-clipboard
    # benchmarks and the sanitizer/fuzzer build
    libspdlog-dev clang libclang-rt-14-dev
    # the ThreadSanitizer hooks on Qt's meta-call events
    qtbase5-private-dev
)

# The Speech-to-Text v1 protos (and the google/api, google/rpc and longrunning ones
# they import) come from this npm package; its tarball must match the pinned digest.
PROTO_PACKAGE="google-proto-files@6.0.1"
PROTO_SHA512="fbvUWVNh3rKGlVFWwlUNF7Sk1Tah0a89q02rLTXsWjbKKHGeuURAa8tl9rvu5TyWny1YiSIo5eDqF260Tai6vQ=="
PROTO_DIR="${CORVANE_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane}/google-proto-files-6.0.1"

install_protos() {
    if [ -f "$PROTO_DIR/google/cloud/speech/v1/cloud_speech.proto" ]; then
        return
    fi
    if ! command -v npm >/dev/null; then
        echo "dev.sh: npm (part of the machine's Node.js) is needed to fetch $PROTO_PACKAGE" >&2
        exit 1
    fi
    echo "dev.sh: fetching $PROTO_PACKAGE"
    mkdir -p "$(dirname "$PROTO_DIR")"
    local tmp
    tmp="$(mktemp -d "$PROTO_DIR.XXXXXX")"
    (cd "$tmp" && npm pack --silent --ignore-scripts "$PROTO_PACKAGE" >/dev/null)
    local tarball
    tarball="$(ls "$tmp"/*.tgz)"
    if [ "$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)" != "$PROTO_SHA512" ]; then
        echo "dev.sh: $PROTO_PACKAGE does not match its pinned digest" >&2
        rm -rf "$tmp"
        exit 1
    fi
    mkdir "$tmp/tree"
    tar -xzf "$tarball" -C "$tmp/tree" --strip-components=1 package/LICENSE \
        package/google/api package/google/rpc package/google/longrunning package/google/cloud/speech
    # Another build may have fetched it meanwhile; either copy is the same.
    mv -T "$tmp/tree" "$PROTO_DIR" 2>/dev/null || true
    rm -rf "$tmp"
}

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
    cmake -S "$ROOT" -B "$BUILD" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCORVANE_PROTO_FILES_DIR="$PROTO_DIR" ${CORVANE_CMAKE_ARGS:-}
    # CORVANE_TARGETS: build only these targets (default: all).
    local targets=()
    if [ -n "${CORVANE_TARGETS:-}" ]; then
        read -ra targets <<<"$CORVANE_TARGETS"
        targets=(--target "${targets[@]}")
    fi
    cmake --build "$BUILD" -j"$JOBS" "${targets[@]}"
}

cmd="${1:-}"
case "$cmd" in
run)
    install_missing
    install_protos
    build
    shift
    exec "$BUILD/bin/Corvane" "$@"
    ;;
test)
    install_missing
    install_protos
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
