#!/bin/sh
# Installs the Debian packages that hold the training speech and noise (and the decoders), then
# extracts and decodes the audio into training/data/ (not committed). Safe to run again: apt-get
# skips what is installed and prepare_data.py keeps clips it already decoded.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)

SPEECH="tuxpaint-stamps-default fillets-ng-data-cs fillets-ng-data-nl klettres-data ktuberling-data
hedgewars-data flight-of-the-amazon-queen warzone2100-data festvox-ru beneath-a-steel-sky drascula
drascula-italian drascula-spanish nexuiz-data"
NOISE="0ad-data supertuxkart-data widelands-data wesnoth-1.16-data openttd-opensfx sonic-pi-samples
hydrogen-drumkits fluid-soundfont-gm supertux-data xmoto-data pingus-data minetest-data lmms-common
sound-theme-freedesktop freedroidrpg-data redeclipse-data"
TOOLS="ffmpeg fluidsynth python3-soundfile python3-numpy python3-scipy python3-torch python3-matplotlib
libopenblas0-pthread"

# shellcheck disable=SC2086
"$HERE/../scripts/apt-install-missing.sh" $SPEECH $NOISE $TOOLS

/usr/bin/python3 "$HERE/prepare_data.py" --jobs "${JOBS:-4}"
