#!/bin/sh
# Builds the comparison denoisers into BUILD_DIR (default: training/denoisers/bin) and installs
# the RNNoise npm package, first installing from Debian whatever of their build needs is missing.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# A node that ships its own npm (not Debian's build) conflicts with Debian's npm package.
node_packages="nodejs npm"
if command -v node >/dev/null && command -v npm >/dev/null; then node_packages=""; fi
# shellcheck disable=SC2086
"$here/../../scripts/apt-install-missing.sh" build-essential pkg-config libspeexdsp-dev \
    libwebrtc-audio-processing-dev sox $node_packages
out=${1:-"$here/bin"}
mkdir -p "$out"
gcc -O2 -Wall -Wextra -o "$out/speex_denoise" "$here/speex_denoise.c" \
    $(pkg-config --cflags --libs speexdsp) -lm
g++ -O2 -std=c++17 -Wall -Wextra -o "$out/webrtc_ns" "$here/webrtc_ns.cpp" \
    $(pkg-config --cflags webrtc-audio-processing | sed "s/-I/-isystem /g") \
    $(pkg-config --libs webrtc-audio-processing) -lpthread
(cd "$here/rnnoise" && npm ci --no-audit --no-fund --loglevel=error)
