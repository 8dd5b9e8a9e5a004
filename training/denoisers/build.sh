#!/bin/sh
# Builds the comparison denoisers into BUILD_DIR (default: training/denoisers/bin) and installs
# the RNNoise npm package, first installing from Debian whatever of their build needs is missing.
set -eu
missing=""
for p in build-essential pkg-config libspeexdsp-dev libwebrtc-audio-processing-dev nodejs npm sox espeak-ng; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-"$here/bin"}
mkdir -p "$out"
gcc -O2 -Wall -Wextra -o "$out/speex_denoise" "$here/speex_denoise.c" \
    $(pkg-config --cflags --libs speexdsp) -lm
g++ -O2 -std=c++17 -Wall -Wextra -o "$out/webrtc_ns" "$here/webrtc_ns.cpp" \
    $(pkg-config --cflags webrtc-audio-processing | sed "s/-I/-isystem /g") \
    $(pkg-config --libs webrtc-audio-processing) -lpthread
(cd "$here/rnnoise" && npm ci --no-audit --no-fund --loglevel=error)
