# Shared by the project's scripts: where things are and how the build is made.
set -euo pipefail

PROJECT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${PELLORA_BUILD_DIR:-$PROJECT_DIR/build}"
BUNDLE="$BUILD_DIR/Pellora2_artefacts/Release/VST3/Pellora2.vst3"
HOST_TOOL="$BUILD_DIR/tools/pellora_host"

# Everything the build, the plug-in's main job and the test suite need, from Debian's archive.
PACKAGES=(
    build-essential cmake ninja-build pkg-config
    juce-modules-source juce-modules-source-data libeigen3-dev libfftw3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-roboto-unhinted
    xvfb xauth x11-apps openbox libxtst6
    python3 python3-numpy python3-scipy python3-matplotlib
    sox
    ardour
    patch gdb
    # pluginval, which the suite builds from ../shared/tools against Debian's JUCE
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev libxcursor-dev libxext-dev
    libxinerama-dev libxrandr-dev libxrender-dev ladspa-sdk
)

install_packages() {
    "$PROJECT_DIR/scripts/apt-install-missing.sh" "${PACKAGES[@]}" "$@"
}

build_project() {
    cmake -S "$PROJECT_DIR" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$BUILD_DIR" -j "$(nproc)"
}
