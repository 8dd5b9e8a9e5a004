#!/usr/bin/env bash
# Runs pluginval on the built bundle under a private X display and passes only on its SUCCESS.
#
#   run_pluginval.sh build BUILD_SCRIPT PATH_FILE       build pluginval once per machine (the script caches it)
#                                                       and write the binary's path to PATH_FILE
#   run_pluginval.sh run PATH_FILE BUNDLE WORK [ARGS]   validate BUNDLE with ARGS, HOME inside WORK
set -euo pipefail

case "${1:-}" in
  build)
    script=$2 pathFile=$3
    if [ ! -f "$script" ]; then
      echo "pluginval's build script is missing: $script" >&2
      echo "It lives in the shared tools folder beside the project (../shared/tools/pluginval/build.sh);" \
           "configure with -DPELLORA_PLUGINVAL_BUILD_SCRIPT=PATH where it is elsewhere." >&2
      exit 1
    fi
    binary=$(bash "$script" | tail -n 1)
    [ -x "$binary" ] || { echo "pluginval's build script gave no binary (last line: '$binary')" >&2; exit 1; }
    mkdir -p "$(dirname "$pathFile")"
    echo "$binary" > "$pathFile"
    echo "pluginval: $binary"
    ;;
  run)
    pathFile=$2 bundle=$3 work=$4
    shift 4
    [ -f "$pathFile" ] || { echo "pluginval was not built: $pathFile is missing" >&2; exit 1; }
    binary=$(cat "$pathFile")
    [ -d "$bundle" ] || { echo "no bundle at $bundle" >&2; exit 1; }

    # A fresh HOME keeps the settings pluginval and the plug-in write away from the user's own.
    rm -rf "$work" && mkdir -p "$work/home"
    log="$work/pluginval.log"
    status=0
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
      xvfb-run -a -s "-screen 0 1280x1024x24" \
      "$binary" --strictness-level 10 --validate-in-process --timeout-ms 300000 "$@" --validate "$bundle" \
      >"$log" 2>&1 || status=$?
    cat "$log"

    if [ "$status" -ne 0 ] || ! grep -q "^SUCCESS" "$log" || grep -q "FAILED" "$log"; then
      echo "pluginval did not report SUCCESS (exit status $status)" >&2
      exit 1
    fi
    ;;
  *)
    echo "usage: run_pluginval.sh build BUILD_SCRIPT PATH_FILE | run PATH_FILE BUNDLE WORK [ARGS]" >&2
    exit 2
    ;;
esac
