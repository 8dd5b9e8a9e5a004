#!/usr/bin/python3
"""Measures how well the plug-in cleans held-out noisy speech, next to three other denoisers and
the plug-in's own chain given the true speech-to-noise ratios.

    /usr/bin/python3 training/evaluate.py --split val|test --host BUILD/tools/pellora_host \\
        --bundle BUILD/Pellora2_artefacts/Release/VST3/Pellora2.vst3 [--markdown FILE]

The material is the rows of training/data/manifest.tsv (training/prepare_data.py) whose split is
--split: speech of whole packages or speakers and noise of whole packages that training never
reads. "val" is for choosing a checkpoint and stopping training, "test" for the final report only.
A fixed seed makes the items the same on every run:
  - speech: 8 to 10 s of one speaker group's clips joined with short gaps, after 0.5 s of noise
    alone, high-passed at 60 Hz (some recordings rumble below the voice). In turn plain,
    band-limited (a low-pass at 3.4 to 7 kHz, or the source's own band when it is already
    narrow, as for 11 kHz recordings) and reverberant (a synthetic room response; the
    reverberant speech is then the reference, since the plug-in removes noise, not
    reverberation);
  - noise: in turn each held-out noise package, babble of other speaker groups of the split, and
    generated mains hum;
  - rates 48, 44.1 and 16 kHz, input SNRs -5 to 15 dB over the whole item.
Every system's output is time-aligned to its input (the host compensates the plug-in's latency;
the other denoisers' delays are measured on clean speech), then measured: SI-SDR improvement,
STOI, ESTOI, and the speech-level change and noise reduction found by applying the output's
per-bin gain to the speech and to the noise separately. Speech alone (each speaker group, each
rate) gives the SI-SDR of output against input, noise alone (each noise, each rate) its level
reduction.

"oracle" is the plug-in's processing at default settings as features.apply_plugin_gate models it,
fed the true per-band probabilities of each item's own speech (the reference) and noise in place
of the network's outputs: the chain's ceiling on the same items, so that the gap between it and
the plug-in is what a better estimate could still win. It needs no host or bundle.

Needs python3-numpy, python3-scipy, sox, and for the other denoisers what denoisers/build.sh
installs (they are built on first use). Figures of the input and of the other denoisers are
cached (--cache), so a rerun for new weights only renders the plug-in.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import time
from fractions import Fraction

# The items are measured on several threads at once: BLAS threads on top of them only contend.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
import numpy as np  # noqa: E402
from scipy.signal import butter, fftconvolve, istft, resample_poly, sosfiltfilt, stft  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from metrics import align_delay, energy_db, si_sdr  # noqa: E402
import features  # noqa: E402
from plugin_render import read_wav, render, write_wav  # noqa: E402
from stoi import estoi, stoi  # noqa: E402

DEFAULT_SNRS = (-5, 0, 5, 10, 15)
DEFAULT_RATES = (48000, 44100, 16000)
SYSTEMS = ("pellora", "rnnoise", "speex", "webrtc", "oracle")
PEERS = ("rnnoise", "speex", "webrtc")  # external programs: built on first use, delays measured
TITLES = {"input": "input", "pellora": "Pellora2", "rnnoise": "RNNoise", "speex": "speexdsp",
          "webrtc": "WebRTC NS", "oracle": "chain, true ratios"}

STORE_RATE = 48000            # items are built at this rate, then resampled to theirs
SPEECH_LEVEL_DB = (-38.0, -22.0)  # whole-item RMS; the plug-in's features depend on level
ITEM_SECONDS = (8.0, 10.0)
GAP_S = (0.15, 0.5)           # between one speaker's clips: running speech, not word-pause-word
LEAD_IN_S = 0.5               # noise alone first, so adaptive denoisers can settle
PEAK_LIMIT = 0.95             # a louder mix is scaled down, speech and noise alike
CONDITIONS = ("plain", "band-limited", "reverberant", "plain")
LOW_PASS_HZ = (3400, 4000, 5500, 7000)
NARROW_BAND_HZ = 6000         # speech with nothing above this counts as band-limited already
# Some speech recordings carry rumble and DC drift below the voice (up to a tenth of their energy)
# that every denoiser rightly removes; left in the reference, it would count as lost speech.
SPEECH_HIGH_PASS_HZ = 60
RT60_S = (0.3, 0.8)
BABBLE_TALKERS = (4, 7)
MIN_NOISE_FILE_S = 2.0        # shorter noise files only when a package has nothing longer
MAX_DELAY_S = 0.2             # correlation search range for a denoiser's delay
DELAY_REFINE = 4              # samples either side of the correlation peak tried
RESIDUAL_SHIFT = 5            # per item after delay compensation, for every system alike
GAIN_FRAME_S = 0.032          # STFT frame for the per-bin gain analysis (75 % overlap)


# ---------------------------------------------------------------------------------------------
# Audio helpers

def resample(x, fs_in, fs_out):
    if fs_in == fs_out:
        return np.asarray(x, dtype=np.float64)
    r = Fraction(int(fs_out), int(fs_in))
    return resample_poly(np.asarray(x, dtype=np.float64), r.numerator, r.denominator)


def load(path):
    """A prepared clip as float64 at STORE_RATE."""
    rate, x = read_wav(path)
    return resample(x, rate, STORE_RATE)


def write_f32(path, x):
    np.asarray(x, dtype="<f4").tofile(path)


def read_f32(path):
    return np.fromfile(path, dtype="<f4").astype(np.float64)


def fit_length(y, n):
    y = y[:n]
    return np.concatenate([y, np.zeros(n - len(y))]) if len(y) < n else y


def trim_silence(x, floor_db=-50.0):
    frame = STORE_RATE // 100
    n = len(x) // frame
    if n == 0:
        return x
    e = 10 * np.log10(np.mean(np.square(x[: n * frame].reshape(n, frame)), axis=1) + 1e-30)
    active = np.nonzero(e > e.max() + floor_db)[0]
    return x[active[0] * frame: (active[-1] + 1) * frame]


def is_narrow_band(x):
    spectrum = np.abs(np.fft.rfft(x)) ** 2
    above = spectrum[int(NARROW_BAND_HZ / STORE_RATE * len(x)):].sum()
    return above < 1e-4 * spectrum.sum()


# ---------------------------------------------------------------------------------------------
# The systems under test. process() returns the output at the input's rate and length, with the
# program's own delay removed.

class Denoisers:
    def __init__(self, bin_dir, host=None, bundle=None):
        self.bin_dir = bin_dir
        self.host = host
        self.bundle = bundle
        self.delays = {}
        self.rnnoise_dir = os.path.join(HERE, "denoisers", "rnnoise")

    def build(self):
        need = [os.path.join(self.bin_dir, n) for n in ("speex_denoise", "webrtc_ns")]
        need.append(os.path.join(self.rnnoise_dir, "node_modules", "@echogarden", "rnnoise-wasm"))
        if not all(os.path.exists(p) for p in need):
            subprocess.run([os.path.join(HERE, "denoisers", "build.sh"), self.bin_dir], check=True)

    def _run_raw(self, name, x, rate):
        """The program at its native rate; the output carries its delay."""
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "in.f32")
            dst = os.path.join(tmp, "out.f32")
            write_f32(src, x)
            if name == "rnnoise":
                cmd = ["node", os.path.join(self.rnnoise_dir, "run_rnnoise.mjs"), src, dst]
            else:
                program = {"speex": "speex_denoise", "webrtc": "webrtc_ns"}[name]
                cmd = [os.path.join(self.bin_dir, program), str(rate), src, dst]
            subprocess.run(cmd, check=True, stderr=subprocess.DEVNULL)
            return read_f32(dst)

    @staticmethod
    def native_rate(name, rate):
        if name == "rnnoise":
            return 48000          # its model is trained for 48 kHz only
        if name == "webrtc":
            return 48000 if rate > 32000 else 32000 if rate > 16000 else 16000
        return rate               # speexdsp takes any rate

    def calibrate(self, name, native, speech):
        """Measures the delay of `name` at `native` Hz on clean speech by cross-correlation."""
        key = (name, native)
        if key not in self.delays:
            y = self._run_raw(name, speech, native)
            coarse = align_delay(y, speech, int(MAX_DELAY_S * native))
            # The correlation peak of voiced speech can sit a sample off; the best SI-SDR within
            # a few samples settles it.
            n = len(speech) - 2 * DELAY_REFINE
            self.delays[key] = max(
                range(max(0, coarse - DELAY_REFINE), coarse + DELAY_REFINE + 1),
                key=lambda d: si_sdr(y[d: d + n], speech[:n]))
        return self.delays[key]

    def process(self, name, x, rate):
        if name == "pellora":
            return render(self.host, self.bundle, x, rate)
        native = self.native_rate(name, rate)
        xn = resample(x, rate, native)
        delay = self.delays[(name, native)]
        y = fit_length(self._run_raw(name, xn, native)[delay:], len(xn))
        return fit_length(resample(y, native, rate), len(x))


def oracle(item):
    """The plug-in's chain on the item's mixture with the true probabilities of its speech and
    noise (silence where the item has none) in place of the network's outputs."""
    silence = np.zeros(len(item["noisy"]), np.float32)
    speech = silence if item["clean"] is None else item["clean"]
    noise = silence if item["noise"] is None else item["noise"]
    truth = features.true_probabilities(speech, noise, item["rate"])
    y = features.apply_plugin_gate(item["noisy"], item["rate"], lambda _: truth)
    return y.astype(np.float64)


# ---------------------------------------------------------------------------------------------
# Held-out material and items

class Material:
    """The split's speech clips by speaker group ("source/group") and noise files by package."""

    def __init__(self, data_dir, split):
        manifest = os.path.join(data_dir, "manifest.tsv")
        if not os.path.exists(manifest):
            raise SystemExit("no manifest at %s: prepare the data first (training/prepare_data.py)"
                             % manifest)
        self.speech, self.noise, seconds = {}, {}, {}
        with open(manifest) as f:
            header = f.readline().rstrip("\n").split("\t")
            for line in f:
                r = dict(zip(header, line.rstrip("\n").split("\t")))
                if r["split"] != split:
                    continue
                path = os.path.join(data_dir, r["path"])
                if r["kind"] == "speech":
                    self.speech.setdefault("%s/%s" % (r["source"], r["group"]), []).append(path)
                elif r["kind"] == "noise":
                    self.noise.setdefault(r["source"], []).append(path)
                    seconds[path] = float(r["seconds"])
        for source, paths in self.noise.items():
            self.noise[source] = [p for p in paths if seconds[p] >= MIN_NOISE_FILE_S] or paths
        if not self.speech or not self.noise:
            raise SystemExit("the manifest at %s lists no %s speech or noise" % (manifest, split))
        for paths in list(self.speech.values()) + list(self.noise.values()):
            paths.sort()

    def describe(self):
        return "%d speech clips of %d speaker groups (%s); %d noise files of %d packages (%s)" % (
            sum(map(len, self.speech.values())), len(self.speech), ", ".join(sorted(self.speech)),
            sum(map(len, self.noise.values())), len(self.noise), ", ".join(sorted(self.noise)))


def running_speech(paths, rng, n):
    """Clips of one speaker group in random order, joined by short gaps, `n` samples long."""
    parts, total = [], 0
    for k in rng.permutation(len(paths)):
        if total >= n:
            break
        clip = trim_silence(load(paths[k]))
        gap = np.zeros(int(rng.uniform(*GAP_S) * STORE_RATE))
        parts += [clip, gap]
        total += len(clip) + len(gap)
    return fit_length(np.concatenate(parts), n)


def package_noise(paths, rng, n):
    """Files of one noise package from random points, joined with short fades until `n` long."""
    fade = int(0.01 * STORE_RATE)
    ramp = np.linspace(0.0, 1.0, fade)
    parts, total = [], 0
    while total < n:
        x = load(paths[int(rng.integers(len(paths)))])
        start = int(rng.integers(0, max(1, len(x) - (n - total))))
        x = x[start: start + n - total].copy()
        if len(x) > 2 * fade:
            x[:fade] *= ramp
            x[-fade:] *= ramp[::-1]
        parts.append(x)
        total += len(x)
    return np.concatenate(parts)[:n]


def babble(material, exclude, rng, n):
    """Several other speaker groups of the split talking at once, each at the same level."""
    others = [g for g in sorted(material.speech) if g != exclude] or [exclude]
    out = np.zeros(n)
    for _ in range(int(rng.integers(*BABBLE_TALKERS))):
        group = others[int(rng.integers(len(others)))]
        talker = running_speech(material.speech[group], rng, n)
        out += talker / (np.sqrt(np.mean(talker ** 2)) + 1e-12)
    return out


def mains_hum(rng, n):
    """50 or 60 Hz with the odd-harmonic-rich buzz of a transformer or a ground loop."""
    t = np.arange(n) / STORE_RATE
    f0 = 50.0 if rng.random() < 0.5 else 60.0
    f0 *= 1.0 + rng.uniform(-0.002, 0.002)
    x = np.zeros(n)
    for k in range(1, int(4000 / f0)):
        weight = (1.0 if k % 2 else 0.4) / k ** rng.uniform(0.7, 1.4)
        x += weight * np.sin(2 * np.pi * f0 * k * t + rng.uniform(0, 2 * np.pi))
    return x + 0.01 * np.std(x) * rng.standard_normal(n)


def room_response(rng):
    """A direct path then exponentially decaying noise: reverberation of RT60 in RT60_S."""
    rt60 = rng.uniform(*RT60_S)
    t = np.arange(int(1.2 * rt60 * STORE_RATE)) / STORE_RATE
    tail = rng.standard_normal(len(t)) * np.exp(-6.9 * t / rt60)
    tail[: int(0.003 * STORE_RATE)] = 0.0    # the first reflection comes a few ms after the sound
    h = tail / np.sqrt(np.sum(tail ** 2)) * 10 ** (-rng.uniform(-3.0, 6.0) / 20)
    h[0] = 1.0                                # direct-to-reverberant ratio -3 to +6 dB
    return h, rt60


def low_pass(x, cutoff):
    return sosfiltfilt(butter(8, cutoff, fs=STORE_RATE, output="sos"), x)


def high_pass(x, cutoff):
    return sosfiltfilt(butter(4, cutoff, btype="highpass", fs=STORE_RATE, output="sos"), x)


def scale_to(x, level_db):
    return x * 10 ** ((level_db - energy_db(x)) / 20)


def make_item(kind, rate, speech, noise, level_db, snr=None):
    """An item at `rate` from speech and noise at STORE_RATE (either may be None): the speech at
    `level_db` and the noise `snr` dB below it, or the noise alone at `level_db`. Levels are set
    after resampling: a lower rate drops a noise's high band, and with it part of its power."""
    item = {"kind": kind, "rate": rate, "snr": snr}
    clean = None if speech is None else scale_to(resample(speech, STORE_RATE, rate), level_db)
    noise = None if noise is None else scale_to(
        resample(noise, STORE_RATE, rate), level_db if clean is None else energy_db(clean) - snr)
    noisy = clean if noise is None else noise if clean is None else clean + noise
    peak = np.max(np.abs(noisy))
    g = PEAK_LIMIT / peak if peak > PEAK_LIMIT else 1.0
    for key, x in (("clean", clean), ("noise", noise), ("noisy", noisy)):
        item[key] = None if x is None else (x * g).astype(np.float32)
    return item


def build_items(material, rates, snrs, per_condition, seed):
    """Mixtures: `per_condition` per rate and SNR. Speech packages, noises and conditions each
    run through shuffled cycles in SNR-major order, so every SNR sees them all alike and no
    noise is tied to one package; within a package its speaker groups take turns, so that a
    package with many small groups does not outweigh one with a single large group. Then speech
    alone for each speaker group and rate, and noise alone for each noise and rate."""
    rng = np.random.default_rng(seed)
    groups = sorted(material.speech)
    noises = sorted(material.noise) + ["babble", "mains hum"]
    rng.shuffle(groups)
    rng.shuffle(noises)
    by_source = {}
    for g in groups:
        by_source.setdefault(g.split("/")[0], []).append(g)
    sources = sorted(by_source)
    turns = dict.fromkeys(sources, 0)

    def next_group(source):
        turns[source] += 1
        return by_source[source][(turns[source] - 1) % len(by_source[source])]

    def shuffled_cycles(values, count):
        out = []
        while len(out) < count:
            out += [values[int(i)] for i in rng.permutation(len(values))]
        return out[:count]

    count = len(snrs) * len(rates) * per_condition
    source_seq = shuffled_cycles(sources, count)
    noise_seq = shuffled_cycles(noises, count)
    condition_seq = shuffled_cycles(CONDITIONS, count)
    narrow = {}

    def speech_of(group, condition):
        seconds = rng.uniform(*ITEM_SECONDS) - LEAD_IN_S
        s = running_speech(material.speech[group], rng, int(seconds * STORE_RATE))
        s = high_pass(s, SPEECH_HIGH_PASS_HZ)
        if group not in narrow:
            narrow[group] = is_narrow_band(s)
        detail = ""
        if condition == "band-limited":
            if narrow[group]:
                detail = "the source's own band"
            else:
                cutoff = LOW_PASS_HZ[int(rng.integers(len(LOW_PASS_HZ)))]
                s = low_pass(s, cutoff)
                detail = "low-pass %g kHz" % (cutoff / 1000)
        elif condition == "reverberant":
            h, rt60 = room_response(rng)
            s = fftconvolve(s, h)[: len(s)]
            detail = "RT60 %.2f s" % rt60
        return np.concatenate([np.zeros(int(LEAD_IN_S * STORE_RATE)), s]), detail

    def noise_of(name, group, n):
        if name == "babble":
            return babble(material, group, rng, n)
        if name == "mains hum":
            return mains_hum(rng, n)
        return package_noise(material.noise[name], rng, n)

    items = []
    k = 0
    for snr in snrs:
        for rate in rates:
            for _ in range(per_condition):
                group, noise_name = next_group(source_seq[k]), noise_seq[k]
                condition = condition_seq[k]
                k += 1
                s, detail = speech_of(group, condition)
                level = rng.uniform(*SPEECH_LEVEL_DB)
                v = noise_of(noise_name, group, len(s))
                item = make_item("mixture", rate, s, v, level, snr)
                item.update(speech=group, noise_name=noise_name, condition=condition, detail=detail)
                items.append(item)
    for rate in rates:
        for group in groups:
            s, _ = speech_of(group, "plain")
            item = make_item("speech alone", rate, s, None, rng.uniform(*SPEECH_LEVEL_DB))
            item.update(speech=group, noise_name="", condition="plain", detail="")
            items.append(item)
        for noise_name in noises:
            n = int(rng.uniform(*ITEM_SECONDS) * STORE_RATE)
            level = rng.uniform(*SPEECH_LEVEL_DB) - snrs[int(rng.integers(len(snrs)))]
            item = make_item("noise alone", rate, None, noise_of(noise_name, "", n), level)
            item.update(speech="", noise_name=noise_name, condition="", detail="")
            items.append(item)
    return items


# ---------------------------------------------------------------------------------------------
# Measurement

def gain_split(noisy, out, speech, noise, rate):
    """Speech-level change and noise reduction (dB) of the gain the system applied: its per-bin
    gain |STFT(out)| / |STFT(noisy)|, clipped to [0, 1], applied to the speech and to the noise
    separately and resynthesised."""
    frame = int(GAIN_FRAME_S * rate)
    spec = lambda x: stft(x, nperseg=frame, noverlap=frame * 3 // 4)[2]  # noqa: E731
    gain = np.clip(np.abs(spec(out)) / (np.abs(spec(noisy)) + 1e-12), 0.0, 1.0)

    def through_gain(x):
        return fit_length(istft(gain * spec(x), nperseg=frame, noverlap=frame * 3 // 4)[1], len(x))
    return (energy_db(through_gain(speech)) - energy_db(speech),
            energy_db(noise) - energy_db(through_gain(noise)))


def best_shift(y, clean):
    """The output moved by the residual shift (within RESIDUAL_SHIFT samples) that fits the
    clean speech best. Filter banks and overlap-add windows of some denoisers delay frequencies
    unequally, so no single integer delay suits every signal; every system gets the same search."""
    def shifted(r):
        if r > 0:
            return np.concatenate([y[r:], np.zeros(r)])
        if r < 0:
            return np.concatenate([np.zeros(-r), y[:r]])
        return y
    best = max(range(-RESIDUAL_SHIFT, RESIDUAL_SHIFT + 1), key=lambda r: si_sdr(shifted(r), clean))
    return shifted(best), best


def figures(item, y):
    """What one output of one item measures. `y` is None for the input itself."""
    rate = item["rate"]
    clean, noise, noisy = (None if item[k] is None else item[k].astype(np.float64)
                           for k in ("clean", "noise", "noisy"))
    if item["kind"] == "noise alone":
        return {"noise_reduction": energy_db(noise) - energy_db(y)}
    if y is None:
        y, shift = noisy, 0
    else:
        y, shift = best_shift(y, clean)
    if item["kind"] == "speech alone":
        return {"shift": shift, "si_sdr": si_sdr(y, clean)}
    speech_change, noise_reduction = gain_split(noisy, y, clean, noise, rate)
    return {"shift": shift, "si_sdr": si_sdr(y, clean), "stoi": stoi(clean, y, rate),
            "estoi": estoi(clean, y, rate), "speech_change": speech_change,
            "noise_reduction": noise_reduction}


# Bump when this file changes how a comparison denoiser's output is made or measured.
CACHE_VERSION = 2
_CODE_FILES = ("evaluate.py", "metrics.py", "stoi.py", "denoisers/speex_denoise.c",
               "denoisers/webrtc_ns.cpp", "denoisers/rnnoise/run_rnnoise.mjs",
               "denoisers/rnnoise/package-lock.json")
_ORACLE_FILES = ("features.py",)


def _cache_key(item, name):
    h = hashlib.sha1()
    for f in _CODE_FILES + (_ORACLE_FILES if name == "oracle" else ()):
        with open(os.path.join(HERE, f), "rb") as fh:
            h.update(fh.read())
    h.update(("%d|%s|%s|%d|" % (CACHE_VERSION, name, item["kind"], item["rate"])).encode())
    for key in ("clean", "noise", "noisy"):
        if item[key] is not None:
            h.update(item[key].tobytes())
    return "%s-%d-%s" % (name, item["rate"], h.hexdigest()[:20])


def measure_all(items, systems, denoisers, jobs, cache_dir=None, keep_dir=None):
    """Every item through every system; returns {(item index, system): figures}. The plug-in's
    figures are never cached: its weights change."""
    for name in systems:
        if name not in PEERS:
            continue
        for rate in sorted({it["rate"] for it in items}):
            native = Denoisers.native_rate(name, rate)
            if (name, native) not in denoisers.delays:
                ref = next(it for it in items if it["rate"] == rate and it["clean"] is not None)
                probe = ref["clean"] / max(1e-9, np.max(np.abs(ref["clean"]))) * 0.3
                d = denoisers.calibrate(name, native, resample(probe, rate, native))
                print("delay of %-8s at %5d Hz: %d samples" % (name, native, d), flush=True)

    def task(i, name):
        item = items[i]
        path = None
        if cache_dir is not None and name != "pellora" and keep_dir is None:
            path = os.path.join(cache_dir, _cache_key(item, name) + ".json")
            if os.path.exists(path):
                with open(path) as f:
                    return i, name, json.load(f)
        y = None
        if name != "input":
            y = oracle(item) if name == "oracle" else \
                denoisers.process(name, item["noisy"].astype(np.float64), item["rate"])
            if keep_dir is not None:
                stem = os.path.join(keep_dir, "%03d_%d_%s" % (i, item["rate"], item["kind"][:5]))
                write_wav(stem + "_%s.wav" % name, y, item["rate"])
                write_wav(stem + "_input.wav", item["noisy"], item["rate"])
        result = figures(item, y)
        if path is not None:
            with open(path, "w") as f:
                json.dump(result, f)
        return i, name, result

    if cache_dir is not None:
        os.makedirs(cache_dir, exist_ok=True)
    if keep_dir is not None:
        os.makedirs(keep_dir, exist_ok=True)
    tasks = [(i, name) for i, it in enumerate(items)
             for name in (["input"] if it["kind"] == "mixture" else []) + list(systems)]
    results = {}
    start = time.time()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = [pool.submit(task, i, name) for i, name in tasks]
        for k, f in enumerate(concurrent.futures.as_completed(futures)):
            i, name, result = f.result()
            results[(i, name)] = result
            if (k + 1) % 50 == 0:
                print("measured %d of %d (%.0f s)" % (k + 1, len(futures), time.time() - start),
                      flush=True)
    return results


# ---------------------------------------------------------------------------------------------
# Tables

def rows_of(items, results, systems):
    rows = []
    for i, it in enumerate(items):
        row = {k: it[k] for k in ("kind", "rate", "snr", "speech", "noise_name", "condition", "detail")}
        for name in (["input"] if it["kind"] == "mixture" else []) + list(systems):
            for key, value in results[(i, name)].items():
                row["%s_%s" % (name, key)] = value
        if it["kind"] == "mixture":
            for name in systems:
                row[name + "_si_sdr_i"] = row[name + "_si_sdr"] - row["input_si_sdr"]
        rows.append(row)
    return rows


def mean_over(rows, key, by, groups):
    """The mean of `key` in each group of `by`, and the mean of those means (every group alike)."""
    per = [float(np.mean([r[key] for r in rows if r[by] == g])) for g in groups]
    return per, float(np.mean(per))


def table(rows, by, labels, columns, fmt):
    """A Markdown table: a row per value of `by` (plus the mean), a column per (title, key)."""
    groups = sorted({r[by] for r in rows})
    lines = ["| %s | %s |" % (labels, " | ".join(t for t, _ in columns)),
             "|---" * (1 + len(columns)) + "|"]
    cells = {k: mean_over(rows, k, by, groups) for _, k in columns}
    for j, g in enumerate(groups):
        label = "%+d dB" % g if by == "snr" else "%g kHz" % (g / 1000) if by == "rate" else g
        lines.append("| %s | %s |" % (label, " | ".join(fmt % cells[k][0][j] for _, k in columns)))
    lines.append("| **mean** | %s |" % " | ".join(fmt % cells[k][1] for _, k in columns))
    return "\n".join(lines)


def report(rows, systems, split, per_condition):
    mix = [r for r in rows if r["kind"] == "mixture"]
    alone = [r for r in rows if r["kind"] == "speech alone"]
    noise = [r for r in rows if r["kind"] == "noise alone"]
    named = [(TITLES[s], s) for s in systems]
    rates = sorted({r["rate"] for r in mix})
    out = ["Held-out %s split: %d mixtures (%d per rate and SNR at %s kHz), %d speech-alone and "
           "%d noise-alone items; default settings." % (
               split, len(mix), per_condition, ", ".join("%g" % (r / 1000) for r in rates),
               len(alone), len(noise)), ""]
    if "oracle" in systems:
        out += ["\"%s\" is the plug-in's processing at default settings given each item's true "
                "per-band speech-to-noise ratios in place of the network's estimate: the ceiling of "
                "the chain, not a denoiser." % TITLES["oracle"], ""]
    sections = [
        ("SI-SDR improvement (dB)", "si_sdr_i", named, "%+.2f"),
        ("STOI", "stoi", [("input", "input")] + named, "%.3f"),
        ("ESTOI", "estoi", [("input", "input")] + named, "%.3f"),
        ("Speech-level change from the output's per-bin gain (dB)", "speech_change", named, "%+.2f"),
        ("Noise reduction from the output's per-bin gain (dB)", "noise_reduction", named, "%.2f"),
    ]
    for title, key, cols, fmt in sections:
        out += ["### %s by input SNR" % title, "",
                table(mix, "snr", "input SNR", [(t, "%s_%s" % (s, key)) for t, s in cols], fmt), ""]
    sdr = [(t, s + "_si_sdr_i") for t, s in named]
    for by, label in (("rate", "rate"), ("condition", "speech condition"), ("noise_name", "noise"),
                      ("speech", "speaker group")):
        out += ["### SI-SDR improvement (dB) by %s" % label, "",
                table(mix, by, label, sdr, "%+.2f"), ""]
    out += ["### Speech alone: SI-SDR of output against input (dB), by speaker group", "",
            table(alone, "speech", "speaker group", [(t, s + "_si_sdr") for t, s in named], "%.2f"),
            "", "### Noise alone: level reduction (dB)", "",
            table(noise, "noise_name", "noise", [(t, s + "_noise_reduction") for t, s in named],
                  "%.2f"), ""]
    if "pellora" in systems and "rnnoise" in systems:
        out += ["### Plug-in against the targets", ""] + targets(mix, alone, noise) + [""]
    return "\n".join(out)


def targets(mix, alone, noise):
    snrs = sorted({r["snr"] for r in mix})
    p_sdr, p_sdr_mean = mean_over(mix, "pellora_si_sdr_i", "snr", snrs)
    r_sdr, r_sdr_mean = mean_over(mix, "rnnoise_si_sdr_i", "snr", snrs)
    p_stoi, p_stoi_mean = mean_over(mix, "pellora_stoi", "snr", snrs)
    i_stoi, _ = mean_over(mix, "input_stoi", "snr", snrs)
    _, r_stoi_mean = mean_over(mix, "rnnoise_stoi", "snr", snrs)
    change = float(np.mean([r["pellora_speech_change"] for r in mix if r["snr"] == 0])) \
        if 0 in snrs else float("nan")
    groups = sorted({r["speech"] for r in alone})
    clean, _ = mean_over(alone, "pellora_si_sdr", "speech", groups)
    reduction = float(np.mean([r["pellora_noise_reduction"] for r in noise]))
    checks = [
        ("SI-SDR improvement at least RNNoise's at every SNR",
         all(p >= r for p, r in zip(p_sdr, r_sdr)),
         ", ".join("%+.2f/%+.2f" % pr for pr in zip(p_sdr, r_sdr))),
        ("mean SI-SDR improvement at least RNNoise's + 1 dB", p_sdr_mean >= r_sdr_mean + 1.0,
         "%+.2f against %+.2f" % (p_sdr_mean, r_sdr_mean)),
        ("STOI at least the input's at every SNR", all(p >= i for p, i in zip(p_stoi, i_stoi)),
         ", ".join("%.3f/%.3f" % pi for pi in zip(p_stoi, i_stoi))),
        ("mean STOI at least RNNoise's", p_stoi_mean >= r_stoi_mean,
         "%.3f against %.3f" % (p_stoi_mean, r_stoi_mean)),
        ("speech-level change at 0 dB SNR no worse than -1.5 dB", change >= -1.5, "%+.2f dB" % change),
        ("speech alone 20 dB SI-SDR or better for every speaker group", min(clean) >= 20.0,
         ", ".join("%s %.1f" % gc for gc in zip(groups, clean))),
        ("noise alone at least 12 dB lower", reduction >= 12.0, "%.2f dB" % reduction),
    ]
    return ["- %s %s: %s" % ("met:" if ok else "NOT met:", what, detail) for what, ok, detail in checks]


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--split", choices=("val", "test"), default="val",
                    help="val to choose checkpoints, test for the final report (default val)")
    ap.add_argument("--host", help="the host tool (pellora_host)")
    ap.add_argument("--bundle", help="the built Pellora2.vst3 bundle")
    ap.add_argument("--data", default=os.path.join(HERE, "data"),
                    help="prepared data folder with manifest.tsv (default training/data)")
    ap.add_argument("--snrs", type=int, nargs="+", default=list(DEFAULT_SNRS))
    ap.add_argument("--rates", type=int, nargs="+", default=list(DEFAULT_RATES))
    ap.add_argument("--items", type=int, default=4, help="mixtures per rate and SNR (default 4)")
    ap.add_argument("--systems", nargs="+", default=list(SYSTEMS), choices=SYSTEMS)
    ap.add_argument("--jobs", type=int, default=3, help="parallel renders (default 3)")
    ap.add_argument("--seed", type=int, default=2026)
    ap.add_argument("--build-dir", default=os.path.join(HERE, "denoisers", "bin"),
                    help="where the other denoisers are built (default training/denoisers/bin)")
    ap.add_argument("--keep-audio", metavar="DIR",
                    help="write every input and output here as WAV (turns the cache off)")
    ap.add_argument("--cache", metavar="DIR", default=os.path.join(HERE, "runs", "eval-cache"),
                    help="figures of the input and the other denoisers (default training/runs/eval-cache)")
    ap.add_argument("--no-cache", action="store_true")
    ap.add_argument("--json", metavar="FILE", help="write the per-item figures here")
    ap.add_argument("--markdown", metavar="FILE", help="write the tables here")
    args = ap.parse_args(argv)

    systems = list(args.systems)
    if "pellora" in systems and not (args.host and args.bundle):
        raise SystemExit("--host and --bundle are needed for the plug-in (or leave it out with --systems)")
    for p in (args.host, args.bundle):
        if p and not os.path.exists(p):
            raise SystemExit("not found: %s" % p)

    denoisers = Denoisers(args.build_dir, args.host, args.bundle)
    if any(s in PEERS for s in systems):
        denoisers.build()
    material = Material(args.data, args.split)
    print(material.describe(), flush=True)
    start = time.time()
    items = build_items(material, args.rates, args.snrs, args.items, args.seed)
    print("%d items built in %.0f s" % (len(items), time.time() - start), flush=True)
    results = measure_all(items, systems, denoisers, args.jobs,
                          None if args.no_cache else args.cache, args.keep_audio)
    rows = rows_of(items, results, systems)
    text = report(rows, systems, args.split, args.items)
    print("\n" + text)
    print("(%.0f s in all)" % (time.time() - start))
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text + "\n")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"delays": {"%s@%d" % k: v for k, v in denoisers.delays.items()},
                       "rows": rows}, f, indent=1)


if __name__ == "__main__":
    main()
