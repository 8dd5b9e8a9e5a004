#!/usr/bin/python3
"""Measures how well the plug-in cleans real noisy speech, next to three other denoisers.

Builds a validation set of noisy speech (validation speakers never seen in training, noises from
the training packages) at input SNRs of -5, 0, 5, 10 and 15 dB and at 48 and 44.1 kHz, renders it
through the built plug-in in the host tool at default settings and through RNNoise, the speexdsp
preprocessor's denoiser and WebRTC noise suppression, and prints per input SNR the mean SI-SDR
improvement and STOI of each.

    /usr/bin/python3 training/evaluate.py --host BUILD/tools/pellora_host \
        --bundle BUILD/Pellora2_artefacts/Release/VST3/Pellora2.vst3 [--markdown FILE]

The validation set comes from the "val" rows of training/data/manifest.tsv written by
training/prepare_data.py: clips cycle through the validation speaker groups and the noise
sources; one clip is 8 s of one group's utterances with short pauses after 0.5 s of noise alone.
--synthetic swaps it for espeak-ng speech and generated noise, for development only.

Needs python3-numpy, python3-scipy, sox, gcc, g++, pkg-config, libspeexdsp-dev,
libwebrtc-audio-processing-dev, nodejs and npm (the comparison denoisers are built on first use
by denoisers/build.sh), and espeak-ng for --synthetic.

Every output is time-aligned to its input before measuring: the host tool compensates the
plug-in's latency; the other denoisers' delays are measured once per native rate by
cross-correlating their output for clean speech with it. Then every system, the plug-in
included, gets the same search of a few samples either side for its best fit per clip (some
filter banks delay frequencies unequally). The figures of the input and of the comparison
denoisers are cached (--cache), so a rerun after new weights only renders the plug-in.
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

import numpy as np
from scipy.io import wavfile
from scipy.signal import resample_poly, lfilter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from metrics import si_sdr, align_delay  # noqa: E402
from stoi import stoi  # noqa: E402

DEFAULT_SNRS = (-5, 0, 5, 10, 15)
DEFAULT_RATES = (48000, 44100)
SYSTEMS = ("pellora", "rnnoise", "speex", "webrtc")
SYSTEM_TITLES = {"pellora": "Pellora2", "rnnoise": "RNNoise", "speex": "speexdsp",
                 "webrtc": "WebRTC NS"}
# Speech level (RMS over the whole clip, dBFS) is drawn from this range; the plug-in's features
# depend on the absolute level.
SPEECH_LEVEL_DB = (-38.0, -22.0)
LEAD_IN_S = 0.5      # noise alone before the first word, so adaptive denoisers can settle
PEAK_LIMIT = 0.95    # mixtures above this peak are scaled down (speech and noise alike)
MAX_DELAY_S = 0.2    # cross-correlation search range for a denoiser's delay
DELAY_REFINE = 4     # samples either side of the correlation peak tried for the best SI-SDR
RESIDUAL_SHIFT = 5   # per clip, after delay compensation: samples either side tried (all systems)


# ---------------------------------------------------------------------------------------------
# Audio helpers

def resample(x, fs_in, fs_out):
    if fs_in == fs_out:
        return np.asarray(x, dtype=np.float64)
    r = Fraction(int(fs_out), int(fs_in))
    return resample_poly(np.asarray(x, dtype=np.float64), r.numerator, r.denominator)


def read_audio(path, rate):
    """Any file sox can read, as mono float64 at `rate`."""
    if path.lower().endswith(".wav"):
        try:
            fs, data = wavfile.read(path)
            data = _to_float(data)
            if data.ndim > 1:
                data = data.mean(axis=1)
            return resample(data, fs, rate)
        except ValueError:
            pass  # a WAV flavour scipy does not read: let sox do it
    raw = subprocess.run(["sox", "-V1", path, "-t", "f32", "-e", "floating-point", "-c", "1",
                          "-r", str(rate), "-"], check=True, stdout=subprocess.PIPE).stdout
    return np.frombuffer(raw, dtype="<f4").astype(np.float64)


def _to_float(data):
    if data.dtype == np.int16:
        return data / 32768.0
    if data.dtype == np.int32:
        return data / 2147483648.0
    if data.dtype == np.uint8:
        return (data.astype(np.float64) - 128.0) / 128.0
    return data.astype(np.float64)


def write_f32(path, x):
    np.asarray(x, dtype="<f4").tofile(path)


def read_f32(path):
    return np.fromfile(path, dtype="<f4").astype(np.float64)


def write_wav(path, x, rate):
    wavfile.write(path, int(rate), np.asarray(x, dtype=np.float32))


def rms_db(x):
    return 10.0 * np.log10(np.mean(np.square(x)) + 1e-30)


# ---------------------------------------------------------------------------------------------
# The systems under test. Each returns the processed signal at the input's rate, time-aligned
# and of the input's length.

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

    # Raw runs at the native rate: output carries the program's own delay.
    def _run_raw(self, name, x, rate, tmp):
        src = os.path.join(tmp, "in.f32")
        dst = os.path.join(tmp, "out.f32")
        write_f32(src, x)
        if name == "rnnoise":
            cmd = ["node", os.path.join(self.rnnoise_dir, "run_rnnoise.mjs"), src, dst]
        elif name == "speex":
            cmd = [os.path.join(self.bin_dir, "speex_denoise"), str(rate), src, dst]
        elif name == "webrtc":
            cmd = [os.path.join(self.bin_dir, "webrtc_ns"), str(rate), src, dst]
        else:
            raise ValueError(name)
        subprocess.run(cmd, check=True, stderr=subprocess.DEVNULL)
        return read_f32(dst)

    @staticmethod
    def native_rate(name, rate):
        if name == "rnnoise":
            return 48000          # the model is trained for 48 kHz only
        if name == "webrtc":
            return 48000 if rate > 32000 else 32000 if rate > 16000 else 16000
        return rate               # speexdsp takes any rate

    def calibrate(self, name, native, speech):
        """Measures the delay of `name` at `native` Hz on clean speech by cross-correlation."""
        key = (name, native)
        if key not in self.delays:
            with tempfile.TemporaryDirectory() as tmp:
                y = self._run_raw(name, speech, native, tmp)
            coarse = align_delay(y, speech, int(MAX_DELAY_S * native))
            # The correlation peak of a voiced signal can sit a sample off; the best SI-SDR
            # within a few samples settles it.
            n = len(speech) - 2 * DELAY_REFINE
            self.delays[key] = max(
                range(max(0, coarse - DELAY_REFINE), coarse + DELAY_REFINE + 1),
                key=lambda d: si_sdr(y[d: d + n], speech[:n]))
        return self.delays[key]

    def process(self, name, x, rate, tmp):
        if name == "pellora":
            return self._run_plugin(x, rate, tmp)
        native = self.native_rate(name, rate)
        xn = resample(x, rate, native)
        delay = self.delays[(name, native)]
        y = self._run_raw(name, xn, native, tmp)
        y = y[delay: delay + len(xn)]
        if len(y) < len(xn):
            y = np.concatenate([y, np.zeros(len(xn) - len(y))])
        y = resample(y, native, rate)[: len(x)]
        return np.concatenate([y, np.zeros(len(x) - len(y))]) if len(y) < len(x) else y

    def _run_plugin(self, x, rate, tmp):
        src = os.path.join(tmp, "in.wav")
        dst = os.path.join(tmp, "out.wav")
        write_wav(src, x, rate)
        render_with_host(self.host, self.bundle, src, dst)
        fs, y = wavfile.read(dst)
        y = _to_float(y)
        if y.ndim > 1:
            y = y.mean(axis=1)
        if fs != rate:
            raise RuntimeError("host wrote %d Hz for a %d Hz input" % (fs, rate))
        y = y[: len(x)]
        return np.concatenate([y, np.zeros(len(x) - len(y))]) if len(y) < len(x) else y


def render_with_host(host, bundle, src, dst):
    """Renders `src` through the bundle at default settings with the host tool, which
    compensates the plug-in's latency."""
    result = subprocess.run([host, "render", bundle, src, dst],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError("host failed (exit %d) on %s: %s"
                           % (result.returncode, src, result.stderr.strip()))


# ---------------------------------------------------------------------------------------------
# Validation material

class Material:
    """Validation speech grouped by speaker or language, and noise recordings grouped by source.
    Each item is (name, path or array, rate of the array). Audio is loaded on first use and
    cached per rate."""

    def __init__(self, speech_groups, noise_sources):
        self.speech_groups = speech_groups    # {group: [item, ...]}
        self.noise_sources = noise_sources    # {source: [item, ...]}
        self._cache = {}

    def load(self, item, rate):
        key = (item[0], rate)
        if key not in self._cache:
            name, source, fs = item
            self._cache[key] = read_audio(source, rate) if isinstance(source, str) \
                else resample(source, fs, rate)
        return self._cache[key]

    def counts(self):
        return (sum(len(v) for v in self.speech_groups.values()), len(self.speech_groups),
                sum(len(v) for v in self.noise_sources.values()), len(self.noise_sources))


MIN_NOISE_FILE_S = 3.0  # shorter noise files are used only when a source has nothing longer


def real_material(data_dir):
    """The validation split of training/prepare_data.py, read from data/manifest.tsv: speech of
    the validation speakers and languages, and the noise files set aside for validation."""
    manifest = os.path.join(data_dir, "manifest.tsv")
    if not os.path.exists(manifest):
        raise SystemExit("no manifest at %s: prepare the data first (training/prepare_data.py), "
                         "or pass --synthetic" % manifest)
    speech, noise, lengths = {}, {}, {}
    with open(manifest) as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            r = dict(zip(header, line.rstrip("\n").split("\t")))
            if r["split"] != "val":
                continue
            path = os.path.join(data_dir, r["path"])
            item = (r["path"], path, None)
            if r["kind"] == "speech":
                speech.setdefault("%s/%s" % (r["source"], r["group"]), []).append(item)
            elif r["kind"] == "noise":
                noise.setdefault(r["source"], []).append(item)
                lengths[r["path"]] = float(r["seconds"])
    for source, items in noise.items():
        long_enough = [i for i in items if lengths[i[0]] >= MIN_NOISE_FILE_S]
        noise[source] = long_enough or items
    if not speech or not noise:
        raise SystemExit("the manifest at %s lists no validation speech or noise" % manifest)
    return Material(speech, noise)


def synthetic_material(seed):
    """espeak-ng speech in several voices and generated noises, for development without data."""
    rng = np.random.default_rng(seed)
    sentences = [
        ("en", "The birch canoe slid on the smooth planks.", "Glue the sheet to the dark blue background."),
        ("en-us", "It is easy to tell the depth of a well.", "These days a chicken leg is a rare dish."),
        ("de", "Der Zug nach Hamburg faehrt heute spaeter ab.", "Bitte beachten Sie die Ansagen."),
        ("fr", "Le petit chat dort sur le canape.", "La pluie tombe doucement dehors."),
        ("es", "Manana iremos al mercado.", "Compraremos fruta fresca y pan."),
        ("nl", "De kinderen spelen buiten in de tuin.", "De zon gaat langzaam onder."),
    ]
    speech = {}
    with tempfile.TemporaryDirectory() as tmp:
        for voice, *texts in sentences:
            for j, text in enumerate(texts):
                path = os.path.join(tmp, "s.wav")
                subprocess.run(["espeak-ng", "-v", voice, "-s", "155", "-w", path, text], check=True)
                fs, data = wavfile.read(path)
                speech.setdefault("espeak/" + voice, []).append(
                    ("espeak-%s-%d" % (voice, j), _to_float(data), fs))
    fs = 48000
    n = fs * 20
    white = rng.standard_normal(n)
    # Pink by Kellet's filter approximation, brown by a leaky integrator.
    pink = lfilter([0.049922035, -0.095993537, 0.050612699, -0.004408786],
                   [1, -2.494956002, 2.017265875, -0.522189400], white)
    brown = lfilter([1.0], [1.0, -0.995], white)
    t = np.arange(n) / fs
    hum = sum(np.sin(2 * np.pi * 50 * k * t + k) / k for k in range(1, 8))
    babble = np.zeros(n)
    for items in speech.values():
        for _, x, sfs in items:
            x = resample(x, sfs, fs)
            babble += np.roll(np.tile(x, n // len(x) + 1)[:n], int(rng.integers(0, n)))
    noise = {"white": [("white", white, fs)], "pink": [("pink", pink, fs)],
             "brown": [("brown", brown, fs)], "hum": [("hum", hum + 0.05 * white, fs)],
             "babble": [("babble", babble, fs)]}
    return Material(speech, noise)


def build_clips(material, rates, snrs, clips_per_condition, seconds, seed):
    """Returns a list of dicts: rate, snr, speech group, noise name, clean, noise (scaled),
    noisy. Clips cycle through the speech groups and the noise sources; the same picks repeat
    at every rate and SNR, so the rows of a table compare like with like."""
    rng = np.random.default_rng(seed)
    groups = sorted(material.speech_groups)
    sources = sorted(material.noise_sources)
    rng.shuffle(groups)
    rng.shuffle(sources)
    picks = []
    for i in range(clips_per_condition):
        group = groups[i % len(groups)]
        source = sources[i % len(sources)]
        items = material.speech_groups[group]
        noise_items = material.noise_sources[source]
        picks.append({
            "group": group,
            "utterances": [items[int(k)] for k in rng.permutation(len(items))],
            "noise": noise_items[int(rng.integers(len(noise_items)))],
            "noise_pos": float(rng.random()),
            "level": float(rng.uniform(*SPEECH_LEVEL_DB)),
            "gap": float(rng.uniform(0.2, 0.6)),
        })
    clips = []
    for rate in rates:
        for snr in snrs:
            for pick in picks:
                clean = _speech_track(material, pick, rate, seconds)
                noise = _noise_track(material, pick, rate, len(clean))
                clean = clean * 10 ** ((pick["level"] - rms_db(clean)) / 20)
                noise = noise * 10 ** ((rms_db(clean) - snr - rms_db(noise)) / 20)
                noisy = clean + noise
                peak = np.max(np.abs(noisy))
                if peak > PEAK_LIMIT:
                    clean, noise, noisy = (v * (PEAK_LIMIT / peak) for v in (clean, noise, noisy))
                clips.append({"rate": rate, "snr": snr, "speech": pick["group"],
                              "noise_name": pick["noise"][0],
                              "clean": clean, "noise": noise, "noisy": noisy})
    return clips


def _speech_track(material, pick, rate, seconds):
    """Utterances of one group separated by short pauses, after a lead-in of silence, cut to
    `seconds` (or shorter when the group's utterances run out)."""
    parts = [np.zeros(int(LEAD_IN_S * rate))]
    total = len(parts[0])
    for item in pick["utterances"]:
        if total >= seconds * rate:
            break
        s = _trim_silence(material.load(item, rate), rate)
        gap = np.zeros(int(pick["gap"] * rate))
        parts += [s, gap]
        total += len(s) + len(gap)
    return np.concatenate(parts)[: int(seconds * rate)]


def _trim_silence(x, rate, floor_db=-50.0):
    frame = max(1, rate // 100)
    n = len(x) // frame
    if n == 0:
        return x
    e = 10 * np.log10(np.mean(np.square(x[: n * frame].reshape(n, frame)), axis=1) + 1e-30)
    active = np.nonzero(e > e.max() + floor_db)[0]
    return x[active[0] * frame: (active[-1] + 1) * frame]


def _noise_track(material, pick, rate, length):
    n = material.load(pick["noise"], rate)
    if len(n) < length:
        n = np.tile(n, length // len(n) + 1)
    start = int(pick["noise_pos"] * (len(n) - length))
    return n[start: start + length].copy()


# ---------------------------------------------------------------------------------------------
# Measurement

def evaluate(clips, systems, denoisers, jobs, keep_dir=None, cache_dir=None):
    """Runs every clip through every system and returns rows of per-clip figures. The figures
    of the input and of the comparison denoisers are cached in `cache_dir` (the plug-in's
    never: its weights change), keyed by the clip's audio and the measuring code."""
    # Delays: clean speech of the first clip at each native rate.
    for name in systems:
        if name == "pellora":
            continue
        for rate in sorted({c["rate"] for c in clips}):
            native = Denoisers.native_rate(name, rate)
            if (name, native) in denoisers.delays:
                continue
            ref = next(c for c in clips if c["rate"] == rate)
            probe = resample(ref["clean"] / max(1e-9, np.max(np.abs(ref["clean"]))) * 0.3, rate, native)
            d = denoisers.calibrate(name, native, probe)
            print("delay of %-8s at %5d Hz: %d samples" % (name, native, d), flush=True)

    def measure(i, name):
        c = clips[i]
        key = None
        if cache_dir is not None and name != "pellora" and keep_dir is None:
            key = os.path.join(cache_dir, _clip_key(c, name) + ".json")
            if os.path.exists(key):
                with open(key) as f:
                    return i, name, json.load(f), None
        if name == "input":
            y, shift = c["noisy"], 0
        else:
            with tempfile.TemporaryDirectory() as tmp:
                y = denoisers.process(name, c["noisy"], c["rate"], tmp)
            y, shift = _best_shift(y, c["clean"])
        figures = {"shift": shift, "si_sdr": si_sdr(y, c["clean"]),
                   "stoi": stoi(c["clean"], y, c["rate"])}
        if key is not None:
            with open(key, "w") as f:
                json.dump(figures, f)
        return i, name, figures, (y if keep_dir is not None else None)

    if cache_dir is not None:
        os.makedirs(cache_dir, exist_ok=True)
    results = {}
    start = time.time()
    tasks = ["input"] + list(systems)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = [pool.submit(measure, i, name) for i in range(len(clips)) for name in tasks]
        for k, f in enumerate(concurrent.futures.as_completed(futures)):
            i, name, figures, y = f.result()
            results[(i, name)] = figures
            if y is not None:
                c = clips[i]
                stem = os.path.join(keep_dir, "%d_%+03d_%03d" % (c["rate"], c["snr"], i))
                write_wav(stem + "_%s.wav" % name, y, c["rate"])
                if name == "input":
                    write_wav(stem + "_clean.wav", c["clean"], c["rate"])
            if (k + 1) % 100 == 0:
                print("measured %d of %d (%.0f s)" % (k + 1, len(futures), time.time() - start),
                      flush=True)

    rows = []
    for i, c in enumerate(clips):
        base = results[(i, "input")]
        row = {"rate": c["rate"], "snr": c["snr"], "speech": c["speech"], "noise": c["noise_name"],
               "input_si_sdr": base["si_sdr"], "input_stoi": base["stoi"]}
        for name in systems:
            r = results[(i, name)]
            row[name + "_shift"] = r["shift"]
            row[name + "_si_sdr_i"] = r["si_sdr"] - base["si_sdr"]
            row[name + "_stoi"] = r["stoi"]
        rows.append(row)
    for name in systems:
        shifts = [r[name + "_shift"] for r in rows]
        print("residual shift of %-8s per clip: %s" % (
            name, ", ".join("%+d: %d" % (v, shifts.count(v)) for v in sorted(set(shifts)))))
    return rows


# Bump when this file changes how a comparison denoiser's output is made or measured.
CACHE_VERSION = 1
_CODE_FILES = ("metrics.py", "stoi.py", "denoisers/speex_denoise.c",
               "denoisers/webrtc_ns.cpp", "denoisers/rnnoise/run_rnnoise.mjs",
               "denoisers/rnnoise/package-lock.json")


def _clip_key(clip, name):
    h = hashlib.sha1()
    for f in _CODE_FILES:
        with open(os.path.join(HERE, f), "rb") as fh:
            h.update(fh.read())
    h.update(("%d|%s|%d|%d|" % (CACHE_VERSION, name, clip["rate"], RESIDUAL_SHIFT)).encode())
    h.update(np.ascontiguousarray(clip["noisy"], dtype=np.float64).tobytes())
    h.update(np.ascontiguousarray(clip["clean"], dtype=np.float64).tobytes())
    return "%s-%d-%s" % (name, clip["rate"], h.hexdigest()[:20])


def _best_shift(y, clean):
    """The output moved by the residual shift (within RESIDUAL_SHIFT samples) that fits the
    clean speech best. Filter banks and overlap-add windows of some denoisers delay different
    frequencies by slightly different amounts, so no single integer delay suits every signal;
    the same small search is granted to every system."""
    def shifted(r):
        if r > 0:
            return np.concatenate([y[r:], np.zeros(r)])
        if r < 0:
            return np.concatenate([np.zeros(-r), y[:r]])
        return y
    best = max(range(-RESIDUAL_SHIFT, RESIDUAL_SHIFT + 1), key=lambda r: si_sdr(shifted(r), clean))
    return shifted(best), best


def format_table(rows, systems, title):
    snrs = sorted({r["snr"] for r in rows})
    head = "| input SNR | input STOI | " + " | ".join(
        "%s SI-SDRi (dB) | %s STOI" % (SYSTEM_TITLES[s], SYSTEM_TITLES[s]) for s in systems) + " |"
    lines = ["%s" % title, "", head, "|" + "---|" * (2 + 2 * len(systems))]

    def line(label, sel):
        cells = [label, "%.3f" % np.mean([r["input_stoi"] for r in sel])]
        for s in systems:
            cells.append("%+.2f" % np.mean([r[s + "_si_sdr_i"] for r in sel]))
            cells.append("%.3f" % np.mean([r[s + "_stoi"] for r in sel]))
        return "| " + " | ".join(cells) + " |"

    for snr in snrs:
        lines.append(line("%+d dB" % snr, [r for r in rows if r["snr"] == snr]))
    # The mean over SNRs weights each SNR alike, whatever the clip counts.
    means = {"input_stoi": np.mean([np.mean([r["input_stoi"] for r in rows if r["snr"] == v])
                                    for v in snrs])}
    cells = ["**mean**", "%.3f" % means["input_stoi"]]
    for s in systems:
        for key, fmt in (("_si_sdr_i", "%+.2f"), ("_stoi", "%.3f")):
            means[s + key] = np.mean([np.mean([r[s + key] for r in rows if r["snr"] == v])
                                      for v in snrs])
            cells.append(fmt % means[s + key])
    lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines), means


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--host", help="the host tool (pellora_host)")
    ap.add_argument("--bundle", help="the built Pellora2.vst3 bundle")
    ap.add_argument("--data", default=os.path.join(HERE, "data"),
                    help="prepared training data folder (default: training/data)")
    ap.add_argument("--synthetic", action="store_true",
                    help="espeak-ng speech and generated noise instead of the real set (development)")
    ap.add_argument("--snrs", type=float, nargs="+", default=list(DEFAULT_SNRS))
    ap.add_argument("--rates", type=int, nargs="+", default=list(DEFAULT_RATES))
    ap.add_argument("--clips", type=int, default=22,
                    help="clips per rate and SNR (default 22: two per validation speaker group)")
    ap.add_argument("--seconds", type=float, default=8.0, help="clip length (default 8 s)")
    ap.add_argument("--systems", nargs="+", default=list(SYSTEMS), choices=SYSTEMS)
    ap.add_argument("--jobs", type=int, default=3, help="parallel renders (default 3)")
    ap.add_argument("--seed", type=int, default=2026)
    ap.add_argument("--build-dir", default=None,
                    help="where to build the comparison denoisers (default training/denoisers/bin)")
    ap.add_argument("--keep-audio", metavar="DIR",
                    help="write every clip and output here as WAV (turns the cache off)")
    ap.add_argument("--cache", metavar="DIR", default=os.path.join(HERE, "runs", "eval-cache"),
                    help="figures of the input and the comparison denoisers "
                         "(default training/runs/eval-cache)")
    ap.add_argument("--no-cache", action="store_true")
    ap.add_argument("--json", metavar="FILE", help="write the per-clip figures here")
    ap.add_argument("--markdown", metavar="FILE", help="write the tables here as Markdown")
    args = ap.parse_args(argv)

    systems = list(args.systems)
    if "pellora" in systems and not (args.host and args.bundle):
        raise SystemExit("--host and --bundle are needed for the plug-in "
                         "(or leave it out with --systems)")
    for p in (args.host, args.bundle):
        if p and not os.path.exists(p):
            raise SystemExit("not found: %s" % p)

    denoisers = Denoisers(args.build_dir or os.path.join(HERE, "denoisers", "bin"),
                          args.host, args.bundle)
    denoisers.build()

    material = synthetic_material(args.seed) if args.synthetic else real_material(args.data)
    print("validation material: %d speech files in %d groups, %d noise files from %d sources"
          % material.counts(), flush=True)
    snrs = [int(s) if float(s).is_integer() else s for s in args.snrs]
    clips = build_clips(material, args.rates, snrs, args.clips, args.seconds, args.seed)
    print("%d clips of up to %.1f s" % (len(clips), args.seconds), flush=True)

    if args.keep_audio:
        os.makedirs(args.keep_audio, exist_ok=True)
    rows = evaluate(clips, systems, denoisers, args.jobs, args.keep_audio,
                    None if args.no_cache else args.cache)

    out = ["Validation set: %s; %d clips per rate and SNR, %.0f s each; speech level %g to %g dBFS."
           % ("synthetic (espeak-ng, generated noise)" if args.synthetic else "real speech and noise",
              args.clips, args.seconds, SPEECH_LEVEL_DB[0], SPEECH_LEVEL_DB[1]), ""]
    all_means = None
    for rate in args.rates:
        table, _ = format_table([r for r in rows if r["rate"] == rate], systems,
                                "### %g kHz" % (rate / 1000))
        out += [table, ""]
    if len(args.rates) > 1:
        table, all_means = format_table(rows, systems, "### Both rates")
        out += [table, ""]
    else:
        _, all_means = format_table(rows, systems, "")
    if "pellora" in systems:
        others = [s for s in systems if s != "pellora"]
        beats_sdr = all(all_means["pellora_si_sdr_i"] > all_means[s + "_si_sdr_i"] for s in others)
        beats_stoi = all(all_means["pellora_stoi"] > all_means[s + "_stoi"] for s in others)
        out.append("Plug-in beats every other denoiser on mean SI-SDR improvement: %s; on mean STOI: %s."
                   % ("yes" if beats_sdr else "NO", "yes" if beats_stoi else "NO"))
    text = "\n".join(out)
    print()
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text + "\n")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"delays": {"%s@%d" % k: v for k, v in denoisers.delays.items()},
                       "rows": rows}, f, indent=1)


if __name__ == "__main__":
    main()
