#!/bin/sh
# Installs the Debian packages that hold the training speech and noise (and the decoders), then
# extracts and decodes the audio into training/data/ (not committed). Safe to run again: apt-get
# skips what is installed and prepare_data.py keeps clips it already decoded.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)

SPEECH="tuxpaint-stamps-default fillets-ng-data-cs fillets-ng-data-nl klettres-data ktuberling-data
hedgewars-data flight-of-the-amazon-queen warzone2100-data"
NOISE="0ad-data supertuxkart-data widelands-data wesnoth-1.16-data openttd-opensfx sonic-pi-samples
hydrogen-drumkits fluid-soundfont-gm"
TOOLS="ffmpeg fluidsynth python3-soundfile python3-numpy python3-scipy python3-torch python3-matplotlib
libopenblas0-pthread"

missing=""
for p in $SPEECH $NOISE $TOOLS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi

/usr/bin/python3 "$HERE/prepare_data.py" --jobs "${JOBS:-4}"
