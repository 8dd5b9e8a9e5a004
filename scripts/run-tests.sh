#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-in, host, tests, benchmarks) and runs the whole test suite.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages ${PELLORA_TEST_PACKAGES:-}
build_project -DPELLORA_BUILD_TESTS=ON -DPELLORA_BUILD_BENCHMARKS=ON

cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)"
