#!/usr/bin/python3
"""Renders a known signal through the plug-in inside Ardour 7 (headless, Dummy backend) and through the
project's host tool, and checks that both agree.

For each sample rate (48 kHz, 44.1 kHz) and track width (mono, stereo) the test builds a session whose
only track is strict I/O with the plug-in as its first insert and the test signal placed at 0, saves it
once with default parameters and once as snapshot "reduction40" with Reduction set to 40 dB from Ardour,
then reopens each in a new ardour7-lua process and bounces the track through the insert (Ardour restarts
the plug-in for a bounce and removes its latency). The bounces must equal `pellora_host render` of the
same input at the same settings, apart from float rounding; the second one only does if the parameter
came back with the saved session.

Why a bounce and not ardour7-export: the export's pre-roll starts the plug-in's stream 768 minus the latency
samples (modulo 1024) away from the file's start, so its STFT frames fall elsewhere and the result, valid as
it is, cannot equal a host render of the file; the export also hangs now and then. Region fades are switched
off, or the first and last frames would differ.

On a mono strict-I/O track Ardour 7.3 asks the plug-in for stereo in / mono out, is refused, and then passes
two-channel buffers on the mono layout anyway, the track on the first channel (FINDINGS.md beside this script
has the trace). The plug-in's VST3 wrapper processes the layout's channel and clears the surplus one, so a
mono track too must equal the host tool's mono render; silence there is the old fault come back.

Exit status: 0 passed, 1 failed, 77 skipped (Ardour is not installed; ctest reports it as skipped).
"""

import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from array import array
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
LUA = os.path.join(HERE, "ardour_session.lua")
ARDOUR_LIB = "/usr/lib/ardour7"
SCANNER = os.path.join(ARDOUR_LIB, "ardour-vst3-scanner")
TOOLS = ("ardour7-lua", "ardour7-new_session")

SKIP = 77
SECONDS = 3.0
DEFAULT_REDUCTION_DB = 15.0
REDUCTION_DB = 40.0
REDUCTION_RANGE_DB = 60.0
# Both hosts run the same binary on the same float input and the plug-in takes its input sample by sample,
# so the outputs should agree to the last bit; the allowance is float rounding only, in case a host ever
# changes a sum's order or flushes denormals.
TOLERANCE = 2e-6
# Reduction 40 dB instead of 15 dB must move the output by far more than rounding.
MIN_PARAMETER_EFFECT = 1e-3


class TestFailure(Exception):
    pass


# ---------------------------------------------------------------------------------------------- WAV files

def read_wav(path):
    """Returns (rate, channels) with channels as lists of floats; reads 16/24/32-bit PCM and 32-bit float."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise TestFailure(f"{path} is not a WAV file")
    pos, fmt, payload = 12, None, None
    while pos + 8 <= len(data):
        cid, size = struct.unpack_from("<4sI", data, pos)
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body, 0)
            if fmt[0] == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format GUID
                fmt = (struct.unpack_from("<H", body, 24)[0],) + fmt[1:]
        elif cid == b"data":
            payload = body
        pos += 8 + size + (size & 1)
    if fmt is None or payload is None:
        raise TestFailure(f"{path} has no fmt or data chunk")
    tag, nch, rate, _, _, bits = fmt
    if tag == 3 and bits == 32:
        samples = array("f")
        samples.frombytes(payload[:len(payload) // 4 * 4])
    elif tag == 1 and bits in (16, 24, 32):
        width = bits // 8
        count = len(payload) // width
        scale = 1.0 / (1 << (bits - 1))
        if bits == 24:
            samples = [int.from_bytes(payload[i * 3:i * 3 + 3], "little", signed=True) * scale for i in range(count)]
        else:
            ints = array("h" if bits == 16 else "i")
            ints.frombytes(payload[:count * width])
            samples = [v * scale for v in ints]
    else:
        raise TestFailure(f"{path}: unsupported WAV format {tag}/{bits} bit")
    if sys.byteorder != "little" and isinstance(samples, array):
        samples.byteswap()
    return rate, [list(samples[c::nch]) for c in range(nch)]


def write_float_wav(path, rate, channels):
    frames = len(channels[0])
    interleaved = array("f", [0.0]) * (frames * len(channels))
    for c, ch in enumerate(channels):
        interleaved[c::len(channels)] = array("f", ch)
    if sys.byteorder != "little":
        interleaved.byteswap()
    payload = interleaved.tobytes()
    nch = len(channels)
    fmt = struct.pack("<HHIIHH", 3, nch, rate, rate * nch * 4, nch * 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + 4 + 8 + len(payload)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"fact" + struct.pack("<II", 4, frames))
        f.write(b"data" + struct.pack("<I", len(payload)) + payload)


def fill_ardour_source(path, samples):
    """Overwrites the data of a mono float WAV that Ardour wrote, keeping Ardour's own header."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    pos = 12
    while pos + 8 <= len(data):
        cid, size = struct.unpack_from("<4sI", data, pos)
        if cid == b"data":
            break
        pos += 8 + size + (size & 1)
    else:
        raise TestFailure(f"{path} has no data chunk")
    fmt_at = data.find(b"fmt ")
    tag, nch, _, _, _, bits = struct.unpack_from("<HHIIHH", data, fmt_at + 8)
    if (tag, nch, bits) != (3, 1, 32) or size != 4 * len(samples):
        raise TestFailure(f"{path}: Ardour wrote {tag}/{nch}ch/{bits} bit, {size} bytes; "
                          f"expected mono float of {len(samples)} samples")
    values = array("f", samples)
    if sys.byteorder != "little":
        values.byteswap()
    data[pos + 8:pos + 8 + size] = values.tobytes()
    with open(path, "wb") as f:
        f.write(data)


# ------------------------------------------------------------------------------------------- test signal

class Lcg:
    """Deterministic noise that does not depend on Python's random module version."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def uniform(self):
        self.state = (1664525 * self.state + 1013904223) & 0xFFFFFFFF
        return self.state / 4294967296.0 * 2.0 - 1.0


def speech_like(rate, seconds, seed, noise_level):
    """Voiced syllables (harmonics of a gliding 110-220 Hz pitch under an on/off envelope with pauses)
    plus steady broadband noise: something for the gate to keep and something for it to remove."""
    n = int(rate * seconds)
    noise = Lcg(seed)
    out = [0.0] * n
    phase = 0.0
    for i in range(n):
        t = i / rate
        f0 = 150.0 + 45.0 * math.sin(2.0 * math.pi * 0.7 * t + seed)
        phase += 2.0 * math.pi * f0 / rate
        syllable = (t * 3.2 + 0.1 * seed) % 1.0
        envelope = math.sin(math.pi * syllable / 0.7) ** 2 if syllable < 0.7 else 0.0
        voiced = sum(math.sin(k * phase) / k for k in range(1, 16) if k * f0 < 0.45 * rate)
        out[i] = 0.25 * envelope * voiced + noise_level * noise.uniform()
    return out


def test_signal(rate, channels):
    left = speech_like(rate, SECONDS, seed=11, noise_level=0.05)
    if channels == 1:
        return [left]
    # a second channel that differs, so that a swapped or duplicated channel shows
    return [left, speech_like(rate, SECONDS, seed=23, noise_level=0.08)]


# ----------------------------------------------------------------------------------------- running tools

class Runner:
    def __init__(self, home, log_dir):
        self.home = home
        self.log_dir = log_dir
        self.env = dict(os.environ)
        self.env.update(HOME=home,
                        XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"))
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)

    def run(self, name, args, seconds, cwd=None, extra_env=None):
        """Runs one command under coreutils timeout; keeps its output in <log_dir>/<name>.log."""
        env = dict(self.env)
        if extra_env:
            env.update(extra_env)
        cmd = ["timeout", "-k", "5", str(seconds)] + args
        started = time.monotonic()
        proc = subprocess.run(cmd, cwd=cwd or self.log_dir, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=seconds + 15)
        text = proc.stdout.decode("utf-8", "replace")
        with open(os.path.join(self.log_dir, name + ".log"), "w") as f:
            f.write("$ " + " ".join(args) + "\n" + text
                    + f"\n[exit {proc.returncode} after {time.monotonic() - started:.1f} s]\n")
        if proc.returncode != 0:
            tail = "\n".join(text.splitlines()[-15:])
            reason = "timed out" if proc.returncode in (124, 137) else f"exit {proc.returncode}"
            raise TestFailure(f"{name}: {reason}\n{tail}")
        return text

    def lua(self, name, *args):
        text = self.run(name, ["ardour7-lua", LUA] + list(args), 120)
        reports = [line[3:].split() for line in text.splitlines() if line.startswith("@@ ")]
        for r in reports:
            if r and r[0] == "error":
                raise TestFailure(f"{name}: {' '.join(r[1:])}")
        return reports


def prepare_home(runner, bundle, prefix):
    home = runner.home
    config_dir = os.path.join(home, ".config", "ardour7")
    os.makedirs(config_dir)
    # Ardour hides its Dummy backend unless told otherwise
    with open(os.path.join(config_dir, "config"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Ardour>\n  <Config>\n'
                '    <Option name="hide-dummy-backend" value="0"/>\n  </Config>\n</Ardour>\n')
    # Ardour's session tools never scan: they read the VST3 scanner's cache, keyed by the bundle's path
    # under ~/.vst3 and trusted only when strictly newer (to the second) than the bundle.
    target = os.path.join(home, ".vst3", os.path.basename(bundle.rstrip("/")))
    shutil.copytree(bundle, target, symlinks=True)
    past = time.time() - 60
    for root, dirs, files in os.walk(target):
        for entry in dirs + files:
            os.utime(os.path.join(root, entry), (past, past), follow_symlinks=False)
    os.utime(target, (past, past))
    runner.run(f"{prefix}-vst3-scan", [SCANNER, "-f", target], 60, extra_env={"LD_LIBRARY_PATH": ARDOUR_LIB})
    cache_dir = os.path.join(home, ".cache", "ardour7", "vst")
    caches = [f for f in os.listdir(cache_dir) if f.endswith(".v3i")] if os.path.isdir(cache_dir) else []
    if not caches:
        raise TestFailure("the VST3 scanner wrote no cache for " + target)
    with open(os.path.join(cache_dir, caches[0])) as f:
        cache = f.read()
    name = cache.split(' name="', 1)[1].split('"', 1)[0] if ' name="' in cache else ""
    if not name:
        raise TestFailure("the VST3 scanner found no plug-in class in " + target)
    return name


# ------------------------------------------------------------------------------------------- comparisons

def max_abs_diff(a, b):
    worst, where = 0.0, -1
    for ca, cb in zip(a, b):
        for i, (x, y) in enumerate(zip(ca, cb)):
            d = abs(x - y)
            if d > worst or d != d:
                worst, where = d, i
    return worst, where


def rms(channels):
    total = sum(x * x for ch in channels for x in ch)
    count = sum(len(ch) for ch in channels)
    return math.sqrt(total / count) if count else 0.0


def best_lag(a, b, latency):
    """Which shift, in steps of a fifth of the latency up to twice the latency, best lines b up with a:
    tells a latency-compensation error from any other mismatch."""
    ref, out = a[0], b[0]
    step = max(1, len(ref) // 20000)
    candidates = [k * latency // 5 for k in range(-10, 11)] if latency > 0 else [0]
    best = (float("inf"), 0)
    for lag in candidates:
        err = 0.0
        for i in range(max(0, -lag), min(len(ref), len(out) - lag), step):
            err += (ref[i] - out[i + lag]) ** 2
        best = min(best, (err, lag))
    return best[1]


def report_fields(reports, kind, skip=0):
    """The key/value pairs of the first report line of a kind, after <skip> plain words."""
    for r in reports:
        if r[0] == kind:
            words = r[1 + skip:]
            return dict(zip(words[0::2], words[1::2]))
    raise TestFailure(f"Ardour printed no '{kind}' report")


def check_same_shape(label, a, b):
    if len(a) != len(b) or len(a[0]) != len(b[0]):
        raise TestFailure(f"{label}: {len(a)} channels x {len(a[0])} samples from Ardour, "
                          f"{len(b)} x {len(b[0])} from the host tool")


# ------------------------------------------------------------------------------------------------ a case

def run_case(work, host_tool, bundle, rate, channels):
    tag = f"{rate // 1000 if rate % 1000 == 0 else rate / 1000}k-{'mono' if channels == 1 else 'stereo'}"
    name = f"s{rate}_{channels}ch"
    session = os.path.join(work, name)
    started = time.monotonic()
    lines = []

    # Every case has its own home (configuration, plug-in cache), so cases can run at once.
    runner = Runner(os.path.join(work, name + "-home"), work)
    plugin_name = prepare_home(runner, bundle, name)

    signal = test_signal(rate, channels)
    frames = len(signal[0])
    input_wav = os.path.join(work, f"{name}-input.wav")
    write_float_wav(input_wav, rate, signal)

    # a master bus as wide as the track: nothing in the session asks for another width
    runner.run(f"{name}-new", ["ardour7-new_session", "-m", str(channels), "-s", str(rate), session, name], 60)
    runner.lua(f"{name}-template", "template", session, name, str(channels), str(frames))
    sources = os.path.join(session, "interchange", name, "audiofiles")
    files = ["input.wav"] if channels == 1 else ["input%L.wav", "input%R.wav"]
    for file, samples in zip(files, signal):
        fill_ardour_source(os.path.join(sources, file), samples)

    normalised = REDUCTION_DB / REDUCTION_RANGE_DB
    reports = runner.lua(f"{name}-configure", "configure", session, name, plugin_name, "Reduction",
                         f"{normalised:.9g}", "reduction40")
    insert = report_fields(reports, "insert")
    if (insert.get("inputs"), insert.get("outputs"), insert.get("strict")) != (str(channels), str(channels), "true"):
        raise TestFailure(f"{tag}: plug-in insert not {channels} in/{channels} out on a strict I/O track: {insert}")

    references = {}
    for label, params in (("default", []), ("reduction40", ["--param", f"max_reduction={REDUCTION_DB:g}"])):
        path = os.path.join(work, f"{name}-host-{label}.wav")
        text = runner.run(f"{name}-host-{label}", [host_tool, "render", bundle, input_wav, path] + params, 120)
        latency = next((l.split("=", 1)[1] for l in text.splitlines() if l.startswith("latency=")), "?")
        references[label] = read_wav(path)
        if references[label][0] != rate:
            raise TestFailure(f"{tag}: host tool wrote {references[label][0]} Hz")
        if rms(references[label][1]) < 1e-3:
            raise TestFailure(f"{tag} {label}: the host tool's output is (nearly) silent")

    def render(snapshot, label, expected_db, out_name):
        """Reopens a saved snapshot in a fresh Ardour process, checks what came back, bounces the track."""
        reports = runner.lua(f"{name}-render-{out_name}", "render", session, snapshot, "Reduction", out_name)
        fields = report_fields(reports, "reopened", skip=1)
        restored = float(fields["param"]) * REDUCTION_RANGE_DB
        if abs(restored - expected_db) > 0.05:
            raise TestFailure(f"{tag}: snapshot {snapshot} reopened with Reduction {restored:.3f} dB, "
                              f"saved with {expected_db:g} dB")
        if (fields["strict"], fields["inputs"], fields["outputs"]) != ("true", str(channels), str(channels)):
            raise TestFailure(f"{tag}: snapshot {snapshot} reopened without a strict I/O "
                              f"{channels}-channel insert: {fields}")
        if fields["latency"] != latency:
            raise TestFailure(f"{tag}: Ardour sees latency {fields['latency']}, the host tool {latency}")
        files = [f"{out_name}.wav"] if channels == 1 else [f"{out_name}%L.wav", f"{out_name}%R.wav"]
        parts = [read_wav(os.path.join(sources, f)) for f in files]
        if any(p[0] != rate or len(p[1]) != 1 for p in parts):
            raise TestFailure(f"{tag} {label}: Ardour's bounce is not mono files at {rate} Hz")
        output = [p[1][0] for p in parts]
        check_same_shape(f"{tag} {label}", output, references[label][1])
        if rms(output) == 0.0:
            raise TestFailure(f"{tag} {label}: Ardour's output is digital silence; see FINDINGS.md")
        return fields, output

    # The default snapshot, then "reduction40", whose output matches the host tool's at 40 dB only if the
    # parameter came back with the session. Now and then (2 of 20 renders of the 48 kHz mono track, never the
    # others) a bounce differs by up to 6e-4 at the start, fading out over the network's memory, for a reason
    # not yet found (FINDINGS.md). Such a render is made once more in a new process.
    worst = 0.0
    outputs = {}
    for snapshot, label, expected_db in ((name, "default", DEFAULT_REDUCTION_DB),
                                         ("reduction40", "reduction40", REDUCTION_DB)):
        host = references[label][1]
        fields, ardour = render(snapshot, label, expected_db, "out_" + label)
        diff, at = max_abs_diff(ardour, host)
        if diff > TOLERANCE:
            lines.append(f"{tag} {label}: first render differs by {diff:.3e} at sample {at}; rendering again")
            fields, ardour = render(snapshot, label, expected_db, "out_" + label + "_again")
            diff, at = max_abs_diff(ardour, host)
        if diff > TOLERANCE:
            lag = best_lag(host, ardour, int(latency) if latency.isdigit() else 0)
            raise TestFailure(f"{tag} {label}: max |Ardour - host tool| = {diff:.3e} at sample {at} "
                              f"(RMS Ardour {rms(ardour):.5f}, host {rms(host):.5f}; best alignment at lag {lag})")
        outputs[label] = ardour
        worst = max(worst, diff)
        lines.append(f"{tag} {label}: match, max |diff| {diff:.3e}, RMS {rms(ardour):.5f}, latency {latency}")
    lines.append(f"{tag}: reopened snapshot: Reduction {REDUCTION_DB:g} dB restored, strict I/O, "
                 f"insert {fields['inputs']} in/{fields['outputs']} out, Ardour's plug-in latency {fields['latency']}")

    # The parameter set from Ardour must change the output the way it does in the host tool.
    effect_host, _ = max_abs_diff(references["default"][1], references["reduction40"][1])
    if effect_host < MIN_PARAMETER_EFFECT:
        raise TestFailure(f"{tag}: Reduction 40 dB changes the host tool's output by only {effect_host:.2e}")
    effect_ardour, _ = max_abs_diff(outputs["default"], outputs["reduction40"])
    if effect_ardour < MIN_PARAMETER_EFFECT:
        raise TestFailure(f"{tag}: Reduction 40 dB set in Ardour changes its output by only {effect_ardour:.2e}")
    lines.append(f"{tag}: Reduction 15 -> 40 dB moves the output by up to {effect_ardour:.4f} "
                 f"in Ardour, {effect_host:.4f} in the host tool")

    lines.append(f"{tag}: {time.monotonic() - started:.1f} s")
    return {"tag": tag, "lines": lines, "worst": worst}


# ------------------------------------------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bundle", required=True, help="the plug-in's .vst3 bundle")
    parser.add_argument("--host-tool", required=True, help="the project's pellora_host program")
    parser.add_argument("--work", help="scratch folder (emptied first; default: a temporary folder)")
    parser.add_argument("--layouts", default="mono,stereo", help="comma-separated: mono, stereo")
    parser.add_argument("--rates", default="48000,44100", help="comma-separated sample rates")
    parser.add_argument("--jobs", type=int, default=2, help="cases run at once")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()

    missing = [t for t in TOOLS if shutil.which(t) is None] + ([] if os.access(SCANNER, os.X_OK) else [SCANNER])
    if missing:
        print(f"SKIPPED: Ardour 7 is not installed (missing {', '.join(missing)}); "
              f"install the Debian package 'ardour' to run this test")
        return SKIP

    bundle = os.path.abspath(args.bundle)
    host_tool = os.path.abspath(args.host_tool)
    for path, what in ((bundle, "plug-in bundle"), (host_tool, "host tool")):
        if not os.path.exists(path):
            print(f"FAILED: no {what} at {path}")
            return 1

    if args.work:
        work = os.path.abspath(args.work)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    else:
        work = tempfile.mkdtemp(prefix="pellora-ardour-")

    started = time.monotonic()
    channel_counts = [{"mono": 1, "stereo": 2}[l] for l in args.layouts.split(",")]
    cases = [(int(r), c) for r in args.rates.split(",") for c in channel_counts]
    results, failures = [], []
    try:
        with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            futures = [(case, pool.submit(run_case, work, host_tool, bundle, *case))
                       for case in cases]
            for case, future in futures:
                try:
                    results.append(future.result())
                except (TestFailure, subprocess.TimeoutExpired, OSError, ValueError, KeyError, StopIteration) as e:
                    failures.append(f"{case[0]} Hz, {case[1]} ch: {type(e).__name__}: {e}")
    except TestFailure as e:
        failures.append(str(e))

    for r in results:
        for line in r["lines"]:
            print(line)
    if results:
        print(f"largest difference Ardour vs host tool: {max(r['worst'] for r in results):.3e} "
              f"(allowed {TOLERANCE:g})")
    print(f"Ardour test time: {time.monotonic() - started:.1f} s; logs in {work}")
    for f in failures:
        print("FAILED: " + f)

    if not failures and not args.keep and not args.work:
        shutil.rmtree(work, ignore_errors=True)
    print(f"Ardour cases passed: {len(results)}, failed: {len(failures)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
