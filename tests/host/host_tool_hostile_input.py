#!/usr/bin/python3
"""The host tool against WAV headers that lie and state files that are not states.

    host_tool_hostile_input.py HOST BUNDLE WORK

A WAV whose data chunk claims 0xFFFFFFF0 bytes, and one cut short of its declared length, must render what
they really hold, under a memory limit far below what the claim would take, with a warning on stderr; the
output must equal the render of an honest file holding the same samples. A damaged or foreign --state file
must stop the tool with exit status 1, one line on stderr and no output written.
Exits 0 when every case holds, 1 otherwise.
"""

import os
import random
import struct
import subprocess
import sys

import numpy as np
from scipy.io import wavfile

RATE = 48000
FRAMES = 48000  # one second of stereo float: the 384 KB the lying header sits on

# Address space for one run of the host tool. A render of these files ran within 300 MB with JUCE, the plug-in
# and their threads; believing the lying header would take 4.3 GB more.
MEMORY_LIMIT_KB = 1_000_000

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


def wav_bytes(samples, declared_data_bytes=None):
    """A 32-bit float WAV of samples (frames x channels); the data chunk may declare any size."""
    channels = samples.shape[1]
    data = samples.astype("<f4").tobytes()
    declared = len(data) if declared_data_bytes is None else declared_data_bytes
    fmt = struct.pack("<HHIIHH", 3, channels, RATE, RATE * 4 * channels, 4 * channels, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", declared) + data
    return b"RIFF" + struct.pack("<I", min(0xFFFFFFFF, 4 + 8 + len(fmt) + 8 + declared)) + body


def juce_base64(data):
    """JUCE's MemoryBlock::toBase64Encoding text (without its "<size>." prefix): six bits a character, low bits first."""
    table = b".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(data, "little")
    return bytes(table[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))


def signal(frames):
    rng = np.random.default_rng(5)
    t = np.arange(frames) / RATE
    tone = 0.3 * np.sin(2 * np.pi * 220 * t) * (np.sin(2 * np.pi * 3 * t) > 0)
    return np.stack([tone + 0.05 * rng.standard_normal(frames), tone * 0.5 + 0.05 * rng.standard_normal(frames)], 1)


def run(host, args, memory_limit_kb=None):
    command = [host] + args
    if memory_limit_kb is not None:
        command = ["bash", "-c", 'ulimit -v %d && exec "$@"' % memory_limit_kb, "bash"] + command
    result = subprocess.run(command, capture_output=True, text=True, timeout=300)
    return result.returncode, result.stdout, result.stderr


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def check_wav_cases(host, bundle, work):
    samples = signal(FRAMES)
    cut_frames = 30000
    cases = [
        # name, file bytes, frames really held
        ("lying header", wav_bytes(samples, 0xFFFFFFF0), FRAMES),
        ("truncated", wav_bytes(samples)[: 44 + cut_frames * 8 + 5], cut_frames),
    ]

    for name, data, held in cases:
        lying = write(os.path.join(work, name.replace(" ", "_") + ".wav"), data)
        honest = write(os.path.join(work, name.replace(" ", "_") + "_honest.wav"), wav_bytes(samples[:held]))
        out = os.path.join(work, name.replace(" ", "_") + "_out.wav")
        reference = os.path.join(work, name.replace(" ", "_") + "_reference.wav")

        status, _, stderr = run(host, ["render", bundle, lying, out], MEMORY_LIMIT_KB)
        check(status == 0, "%s: exit status %d under a %d KB limit (%s)" % (name, status, MEMORY_LIMIT_KB, stderr.strip()))
        warnings = [line for line in stderr.splitlines() if line.strip()]
        check(len(warnings) == 1 and "warning" in warnings[0] and str(held) in warnings[0],
              "%s: expected one warning naming the %d samples held, got %r" % (name, held, stderr))
        if status != 0:
            continue

        status, _, stderr = run(host, ["render", bundle, honest, reference])
        check(status == 0 and stderr.strip() == "", "%s: the honest file did not render quietly (%s)" % (name, stderr))

        _, got = wavfile.read(out)
        _, expected = wavfile.read(reference)
        check(got.shape == (held, 2), "%s: output has shape %s, not %s" % (name, got.shape, (held, 2)))
        check(got.shape == expected.shape and np.array_equal(got, expected),
              "%s: output differs from the render of the samples the file holds" % name)


def check_state_cases(host, bundle, work):
    audio = write(os.path.join(work, "short.wav"), wav_bytes(signal(4800)))
    valid_path = os.path.join(work, "valid.state")
    status, _, stderr = run(host, ["save-state", bundle, valid_path, "--param", "max_reduction=33"])
    check(status == 0, "save-state failed: " + stderr)
    valid = open(valid_path, "rb").read()

    rng = random.Random(14)
    start = valid.index(b"<IComponent>") + len(b"<IComponent>")
    end = valid.index(b"</IComponent>")

    def flipped(index, bit):
        data = bytearray(valid)
        data[index] ^= bit
        return bytes(data)

    # JUCE writes the blob as "<size>.<text>" in its own base64, whose first character holds the low six bits of
    # the blob's first byte: the magic number that opens every blob the plug-in writes.
    payload = valid.index(b".", start) + 1
    foreign = struct.pack("<II", 0x21324356, 9) + b"<Other/>\0"
    foreign_text = b"%d.%s" % (len(foreign), juce_base64(foreign))

    cases = [
        ("empty", b""),
        ("random bytes", bytes(rng.getrandbits(8) for _ in range(4096))),
        ("truncated", valid[: len(valid) // 2]),
        ("bit flip in the framing's magic", flipped(1, 0x10)),
        ("bit flip in the IComponent tag", flipped(start - 3, 0x02)),
        ("bit flip in the plug-in blob's magic", flipped(payload, 0x01)),
        ("another plug-in's blob", valid[:start] + foreign_text + valid[end:]),
        ("junk XML", b"<?xml version=\"1.0\"?><junk><IComponent>@@@</IComponent></junk>"),
        ("50 MB of noise", os.urandom(50 * 1024 * 1024)),
    ]

    status, _, stderr = run(host, ["render", bundle, audio, os.path.join(work, "valid_out.wav"), "--state", valid_path])
    check(status == 0 and stderr.strip() == "", "a valid state was not taken quietly: %d %r" % (status, stderr))

    for name, data in cases:
        state = write(os.path.join(work, "bad.state"), data)
        out = os.path.join(work, "bad_out.wav")
        if os.path.exists(out):
            os.remove(out)
        status, _, stderr = run(host, ["render", bundle, audio, out, "--state", state])
        lines = stderr.splitlines()
        check(status == 1, "state '%s': exit status %d, not 1" % (name, status))
        check(len(lines) == 1 and "state" in lines[0], "state '%s': stderr is not one line about the state: %r" % (name, stderr))
        check(not os.path.exists(out), "state '%s': an output file was written" % name)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    host, bundle, work = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    check_wav_cases(host, bundle, work)
    check_state_cases(host, bundle, work)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
