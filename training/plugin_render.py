"""Renders audio through the built plug-in with the host tool (pellora_host render).

The host compensates the plug-in's latency, so output sample t lines up with input sample t.
Used by the evaluation, the plug-in measurement and the host quality test.

    y = render(host, bundle, x, rate)                       # default settings
    y = render(host, bundle, x, rate, {"Reduction": 30})    # parameter by ID or display name
"""

import os
import subprocess
import tempfile

import numpy as np
from scipy.io import wavfile


class RenderError(RuntimeError):
    pass


def to_float(data):
    """WAV samples of any integer or float type as float64 in [-1, 1)."""
    if data.dtype == np.int16:
        return data / 32768.0
    if data.dtype == np.int32:
        return data / 2147483648.0
    if data.dtype == np.uint8:
        return (data.astype(np.float64) - 128.0) / 128.0
    return data.astype(np.float64)


def read_wav(path):
    """(rate, mono float64 samples); several channels are averaged."""
    rate, data = wavfile.read(path)
    data = to_float(data)
    if data.ndim > 1:
        data = data.mean(axis=1)
    return rate, data


def write_wav(path, x, rate):
    """32-bit float, so that the host reads exactly the samples given."""
    wavfile.write(path, int(rate), np.asarray(x, dtype=np.float32))


def render_file(host, bundle, src, dst, params=None):
    """Renders the WAV file `src` into `dst`. `params` maps parameter IDs or display names to
    values in the parameter's units; the rest stay at their defaults."""
    cmd = [host, "render", bundle, src, dst]
    for name, value in (params or {}).items():
        cmd += ["--param", "%s=%s" % (name, value)]
    result = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RenderError("host failed (exit %d) on %s: %s"
                          % (result.returncode, src, result.stderr.strip()))


def render(host, bundle, x, rate, params=None, keep_as=None):
    """The mono signal `x` at `rate` Hz through the plug-in: float64, the length of `x`.
    With `keep_as` (a path without ending) the input and output WAVs stay as
    keep_as + "_in.wav" and keep_as + "_out.wav"."""
    with tempfile.TemporaryDirectory() as tmp:
        stem = keep_as or os.path.join(tmp, "render")
        src, dst = stem + "_in.wav", stem + "_out.wav"
        write_wav(src, x, rate)
        render_file(host, bundle, src, dst, params)
        out_rate, y = read_wav(dst)
    if out_rate != rate or len(y) != len(x):
        raise RenderError("host wrote %d samples at %d Hz for %d at %d Hz"
                          % (len(y), out_rate, len(x), rate))
    return y
