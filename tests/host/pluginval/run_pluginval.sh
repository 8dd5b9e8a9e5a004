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

    # pluginval runs under gdb so that a crash names the code it happened in. The JUCE it is built with has
    # a fault of its own on Linux: an embedded editor window that was resized just before it is closed leaves
    # a callback behind that touches the freed window (juce::XEmbedComponent, host code). Any resize can do it,
    # and this plug-in resizes with Spectral Focus, which the editor automation test toggles at random. Only a
    # crash in that host frame earns a second run; every other crash, and a second one there, fails the test.
    # Where gdb may not trace (a container that forbids ptrace), pluginval runs on its own and any crash fails.
    gdbOptions=(-q -batch -nx -ex "set debuginfod enabled off" -ex "set pagination off"
                -ex "set disable-randomization off" -ex "set print thread-events off"
                -ex "handle SIGPIPE nostop noprint pass")
    underGdb=no
    probe=$(command -v gdb >/dev/null && gdb "${gdbOptions[@]}" -ex run --args /bin/true 2>&1 || true)
    if grep -q "exited normally" <<<"$probe"; then
        underGdb=yes
    else
        echo "gdb cannot trace here: pluginval runs without it" >&2
    fi

    endedNormally=no
    validate() {
        local log=$1 status=0
        shift
        local command=("$binary" --strictness-level 10 --validate-in-process --timeout-ms 300000 "$@"
                       --validate "$bundle")
        if [ "$underGdb" = yes ]; then
            command=(gdb "${gdbOptions[@]}" -ex run -ex "bt 12" --args "${command[@]}")
        fi
        HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
          xvfb-run -a -s "-screen 0 1280x1024x24" "${command[@]}" >"$log" 2>&1 || status=$?

        # gdb's own exit status says nothing of pluginval's: read how the process ended from gdb's report.
        if [ "$underGdb" = yes ]; then
            grep -q "^\[Inferior 1 (process [0-9]*) exited normally\]" "$log" && endedNormally=yes || endedNormally=no
        else
            [ "$status" -eq 0 ] && endedNormally=yes || endedNormally=no
        fi
    }

    crashed_in_host_xembed() {
        # The backtrace after "received signal" starts at the crashing frame; a frame without " from " lies
        # in pluginval's own binary rather than in the plug-in or a system library.
        awk '/received signal/ { crashed = 1 } crashed && /^#0 / { print; exit }' "$1" | grep -v " from " \
            | grep -q "juce::XEmbedComponent::Pimpl::handleX11Event"
    }

    passed() {
        [ "$endedNormally" = yes ] && grep -q "^SUCCESS" "$1" && ! grep -q "FAILED" "$1"
    }

    # A fresh HOME keeps the settings pluginval and the plug-in write away from the user's own.
    rm -rf "$work" && mkdir -p "$work/home"
    log="$work/pluginval.log"
    validate "$log" "$@"
    cat "$log"

    if crashed_in_host_xembed "$log"; then
        echo "pluginval crashed in its own embedded-window code (the host fault described in this script);" \
             "validating once more" >&2
        rm -rf "$work/home" && mkdir -p "$work/home"
        log="$work/pluginval-second-run.log"
        validate "$log" "$@"
        cat "$log"
    fi

    if ! passed "$log"; then
        echo "pluginval did not report SUCCESS, or did not exit normally" >&2
        exit 1
    fi
    ;;
  *)
    echo "usage: run_pluginval.sh build BUILD_SCRIPT PATH_FILE | run PATH_FILE BUNDLE WORK [ARGS]" >&2
    exit 2
    ;;
esac
