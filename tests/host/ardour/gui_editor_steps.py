#!/usr/bin/python3
"""Closes and deletes plug-in editors in Ardour 7.3's GUI, as a user does, and reports what Ardour did.

Not part of the CTest suite: one run takes about 70 s, the heap corruption it looks for showed in 2 of 20 runs,
and the clicks follow Ardour's window layout on a 1600x1000 screen (the mixer strips' processor boxes and
the Quick Export dialog's button at fixed places). It is the reproduction behind FINDINGS.md's section on
closing and deleting editors.

Steps, on a fresh HOME and session (two mono tracks "speech" and "other", the plug-in first on each):
 1. A's editor (speech) is opened and moved aside; B's editor (other) is opened from its strip, under the
    pointer; A is moved under B; B is closed with its title bar's close button.
 2. A drag on A's Sensitivity knob, where B was.
 3. B is deleted from its strip (select, Delete); a second drag on A.
 4. Two Quick Exports.
Each parameter is read back from the saved session. Window trees are written to the work folder.

usage: gui_editor_steps.py WORK BUNDLE DISPLAY [--gdb] [--malloc-check] [--exports-only] [--no-plugin] [--exports N]
  DISPLAY: an X server of its own with a window manager (e.g. Xvfb :57 -screen 0 1600x1000x24 and openbox);
  never a display that another program uses. --gdb attaches gdb and logs X errors and fatal signals with
  their backtraces to WORK/gdb.out. --malloc-check runs Ardour with glibc's checking allocator, which aborts
  at the first free or allocation that meets a damaged block. --exports-only skips steps 1-3; --no-plugin
  also leaves the plug-in out of the session (the control: Ardour alone). --exports sets how many (2).
Exit status 0 when Ardour lived through every step and each drag moved A's knob only (with --exports-only:
through every export); 1 otherwise.
"""

import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run_ardour_test as ardour  # noqa: E402  (the headless test's session helpers)

# Where Ardour 7.3 puts things on a 1600x1000 screen with openbox: the processor of each strip in the mixer,
# the Export button inside the Quick Export dialog, and the Sensitivity knob inside the plug-in's editor.
SPEECH_PROCESSOR = (466, 369)
OTHER_PROCESSOR = (579, 369)
EXPORT_BUTTON_IN_DIALOG = (349, 123)
SENSITIVITY_KNOB_IN_EDITOR = (138, 452)
ASIDE = (900, 400)

ENGINE_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0"
               lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence"
               lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
"""

GDB_COMMANDS = """set pagination off
handle SIGPIPE nostop noprint pass
handle SIG32 nostop noprint pass
handle SIG33 nostop noprint pass
handle SIG34 nostop noprint pass
handle SIGUSR1 nostop noprint pass
handle SIGUSR2 nostop noprint pass
handle SIGTERM nostop noprint pass
break _XError
commands
printf "=== _XError\\n"
bt 30
continue
end
catch signal SIGSEGV SIGABRT
commands
printf "=== signal\\n"
bt 30
thread apply all bt 10
end
continue
"""


class Screen:
    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)

    def run(self, *args):
        return subprocess.run([str(a) for a in args], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True).stdout

    def xdo(self, *args):
        return self.run("xdotool", *args)

    def find(self, name):
        return [int(w) for w in self.xdo("search", "--name", name).split() if w.isdigit()]

    def info(self, window):
        text = self.run("xwininfo", "-id", window)
        if "Map State" not in text:
            return dict(x=0, y=0, w=0, h=0, state="gone")
        field = lambda key: int(re.search(key + r":\s+(-?\d+)", text).group(1))
        return dict(x=field("Absolute upper-left X"), y=field("Absolute upper-left Y"), w=field("Width"),
                    h=field("Height"), state=re.search(r"Map State: (\w+)", text).group(1))

    def parent(self, window):
        text = self.run("xwininfo", "-tree", "-id", window)
        return int(re.search(r"Parent window id: (0x[0-9a-f]+)", text).group(1), 16)

    def children(self, window):
        text = self.run("xwininfo", "-children", "-id", window)
        return [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+)", text, re.M)]

    def plugin_window(self, ardour_window):
        """Ardour's plug-in window holds a socket, and the socket holds the plug-in's own window."""
        for socket in self.children(ardour_window):
            for window in self.children(socket):
                return window
        return None

    def wait_for(self, name, seconds):
        end = time.time() + seconds
        while time.time() < end:
            for window in self.find(name):
                if self.info(window)["state"] == "IsViewable":
                    return window
            time.sleep(0.5)
        return None

    def click(self, x, y, repeat=1):
        self.xdo("mousemove", x, y)
        self.xdo("click", "--repeat", repeat, "--delay", 80, 1)

    def drag(self, x, y, dy, steps=10):
        self.xdo("mousemove", x, y)
        time.sleep(0.3)
        self.xdo("mousedown", 1)
        for _ in range(steps):
            self.xdo("mousemove_relative", "--", 0, dy)
            time.sleep(0.03)
        self.xdo("mouseup", 1)
        time.sleep(0.7)

    def tree(self, path):
        with open(path, "w") as f:
            f.write(self.run("xwininfo", "-root", "-tree"))


def prepare(work, bundle, with_plugin=True):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    runner = ardour.Runner(os.path.join(work, "home"), work)
    plugin = ardour.prepare_home(runner, bundle, "gui")
    config = os.path.join(runner.home, ".config", "ardour7")
    with open(os.path.join(config, "config"), "w") as f:
        f.write(ENGINE_CONFIG)
    # Ardour's first-run wizard stays away once this exists
    open(os.path.join(config, ".a7"), "w").close()

    rate, frames = 48000, 48000 * 8
    session = os.path.join(work, "sess")
    runner.run("new", ["ardour7-new_session", "-m", "1", "-s", str(rate), session, "sess"], 60)
    runner.lua("template", "template", session, "sess", "1", str(frames))
    _, channels = ardour.read_wav(os.path.join(HERE, "..", "..", "..", "examples", "noisy_speech.wav"))
    speech = channels[0]
    ardour.fill_ardour_source(os.path.join(session, "interchange", "sess", "audiofiles", "input.wav"),
                              [speech[i % len(speech)] for i in range(frames)])
    out = runner.run("two-tracks", ["ardour7-lua", os.path.join(HERE, "gui_two_tracks.lua"), session, "sess",
                                    plugin if with_plugin else ""], 120)
    if "@@ ok" not in out:
        raise ardour.TestFailure("the session's tracks were not made:\n" + out[-800:])
    return runner.env


def sensitivities(screen, main, work):
    """Saves the session and reads each track's Sensitivity from it."""
    screen.xdo("windowactivate", "--sync", main)
    screen.xdo("key", "ctrl+s")
    time.sleep(1.5)
    with open(os.path.join(work, "sess", "sess.ardour")) as f:
        text = f.read()
    values = {}
    for route in re.finditer(r'<Route [^>]*name="([^"]+)".*?</Route>', text, re.S):
        found = re.search(r'<Controllable name="Sensitivity" [^>]*value="([^"]+)"', route.group(0))
        if found:
            values[route.group(1)] = float(found.group(1))
    return values


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    work, bundle, display = sys.argv[1], sys.argv[2], sys.argv[3]
    with_plugin = "--no-plugin" not in sys.argv
    exports_only = "--exports-only" in sys.argv or not with_plugin
    exports = int(sys.argv[sys.argv.index("--exports") + 1]) if "--exports" in sys.argv else 2
    screen = Screen(display)
    env = prepare(work, bundle, with_plugin)
    env["DISPLAY"] = display
    if "--malloc-check" in sys.argv:
        env["LD_PRELOAD"] = "libc_malloc_debug.so.0"
        env["GLIBC_TUNABLES"] = "glibc.malloc.check=3"
    log = open(os.path.join(work, "ardour.log"), "w")
    process = subprocess.Popen(["/usr/bin/ardour", "-n", "-a", os.path.join(work, "sess", "sess.ardour")],
                               env=env, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    alive = lambda: process.poll() is None
    verdict = {}
    try:
        main_window = None
        end = time.time() + 120
        while main_window is None and time.time() < end and alive():
            main_window = screen.wait_for("sess - Ardour", 3)
            if main_window is None:
                screen.xdo("key", "Return")  # "Engine I/O device has changed since you last opened this session"
        if main_window is None:
            raise ardour.TestFailure("Ardour's main window did not appear")
        time.sleep(2)

        if "--gdb" in sys.argv:
            commands = os.path.join(work, "gdb-commands")
            with open(commands, "w") as f:
                f.write(GDB_COMMANDS)
            gdb_log = os.path.join(work, "gdb.out")
            subprocess.Popen(["gdb", "-p", str(process.pid), "-batch", "-x", commands], stdout=open(gdb_log, "w"),
                             stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
            end = time.time() + 120
            while time.time() < end and "Catchpoint" not in open(gdb_log).read():
                time.sleep(1)
            time.sleep(2)

        screen.xdo("windowactivate", "--sync", main_window)
        screen.xdo("key", "alt+m")  # the mixer
        time.sleep(3)

        if not exports_only:
            # step 1
            screen.click(*SPEECH_PROCESSOR, repeat=2)
            editor_a = screen.wait_for("speech: Pellora2", 20)
            if editor_a is None:
                raise ardour.TestFailure("editor A did not open")
            screen.xdo("windowmove", editor_a, *ASIDE)
            time.sleep(1)
            screen.click(*OTHER_PROCESSOR, repeat=2)
            editor_b = screen.wait_for("other: Pellora2", 20)
            if editor_b is None:
                raise ardour.TestFailure("editor B did not open")
            time.sleep(1.5)
            b = screen.info(editor_b)
            b_plugin = screen.plugin_window(editor_b)
            frame = screen.info(screen.parent(editor_b))
            screen.xdo("windowmove", editor_a, b["x"] - 1, b["y"] - 22)
            time.sleep(1)
            screen.xdo("windowactivate", "--sync", editor_b)
            time.sleep(0.5)
            screen.tree(os.path.join(work, "tree-b-open.txt"))
            screen.click(frame["x"] + frame["w"] - 12, frame["y"] + 11)
            time.sleep(1.5)
            screen.tree(os.path.join(work, "tree-b-closed.txt"))
            print("B closed: Ardour's window", screen.info(editor_b)["state"], "plug-in's window",
                  screen.info(b_plugin)["state"] if b_plugin else None, flush=True)

            # step 2
            before = sensitivities(screen, main_window, work)
            a_plugin = screen.info(screen.plugin_window(editor_a))
            screen.drag(a_plugin["x"] + SENSITIVITY_KNOB_IN_EDITOR[0], a_plugin["y"] + SENSITIVITY_KNOB_IN_EDITOR[1], -6)
            after = sensitivities(screen, main_window, work)
            verdict["drag_moved_A"] = after.get("speech") != before.get("speech")
            verdict["drag_moved_B"] = after.get("other") != before.get("other")
            print("Sensitivity before the drag", before, "after", after, flush=True)

            # step 3
            screen.xdo("windowmove", editor_a, *ASIDE)
            time.sleep(1)
            screen.click(*OTHER_PROCESSOR)
            time.sleep(0.5)
            screen.xdo("key", "Delete")
            time.sleep(2)
            screen.tree(os.path.join(work, "tree-b-deleted.txt"))
            screen.xdo("windowmove", editor_a, b["x"] - 1, b["y"] - 22)
            time.sleep(1)
            a_plugin = screen.info(screen.plugin_window(editor_a))
            screen.drag(a_plugin["x"] + SENSITIVITY_KNOB_IN_EDITOR[0], a_plugin["y"] + SENSITIVITY_KNOB_IN_EDITOR[1], 6)
            verdict["alive_after_delete"] = alive()

        # step 4
        exported = os.path.join(work, "sess", "export", "sess.wav")
        for n in range(1, exports + 1):
            if not alive():
                break
            dialog = None
            for _ in range(4):
                screen.xdo("windowactivate", "--sync", main_window)
                screen.xdo("key", "ctrl+e")
                dialog = screen.wait_for("Quick Audio Export", 8)
                if dialog:
                    break
            if dialog is None:
                raise ardour.TestFailure("no Quick Export dialog")
            previous = os.path.getmtime(exported) if os.path.exists(exported) else 0
            d = screen.info(dialog)
            screen.click(d["x"] + EXPORT_BUTTON_IN_DIALOG[0], d["y"] + EXPORT_BUTTON_IN_DIALOG[1])
            for _ in range(20):
                time.sleep(1)
                if not alive():
                    break
                thanks = screen.find("Support Ardour")
                if thanks and screen.info(thanks[0])["state"] == "IsViewable":
                    screen.xdo("windowactivate", "--sync", thanks[0])
                    screen.xdo("key", "alt+F4")
                    break
            time.sleep(2)
            verdict[f"alive_after_export_{n}"] = alive()
            verdict[f"export_{n}_written"] = os.path.exists(exported) and os.path.getmtime(exported) > previous
    except ardour.TestFailure as e:
        print("driver:", e, flush=True)
    finally:
        verdict["ardour_exit_status"] = process.poll()
        if alive():
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
    print("verdict", verdict, flush=True)
    passed = (verdict.get(f"alive_after_export_{exports}") and verdict.get(f"export_{exports}_written")
              and (exports_only or (verdict.get("drag_moved_A") and not verdict.get("drag_moved_B"))))
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
