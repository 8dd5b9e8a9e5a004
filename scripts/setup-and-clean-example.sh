#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the plug-in, installs it where Linux VST3 hosts look, and cleans
# the example recording through it with the project's own host.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
build_project -DPELLORA_BUILD_TESTS=OFF -DPELLORA_BUILD_BENCHMARKS=OFF

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Pellora2.vst3"
cp -r "$BUNDLE" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Pellora2.vst3"

mkdir -p "$PROJECT_DIR/output"
"$HOST_TOOL" render "$HOME/.vst3/Pellora2.vst3" \
    "$PROJECT_DIR/examples/noisy_speech.wav" "$PROJECT_DIR/output/cleaned_speech.wav"
echo "Cleaned recording: $PROJECT_DIR/output/cleaned_speech.wav"
