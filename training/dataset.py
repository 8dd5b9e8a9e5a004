"""Training examples: real speech plus real or generated noise, as the plug-in's features and targets.

One example is a sequence of T frames at one sample rate (FFT size by the plug-in's rule):
- features[n]: the plug-in's 256 band features of the mixture's frame n;
- targets[n]:  p* = Phi((xi_dB + 5) / 22) of frame n - 3 (the frame the plug-in applies the mask of
  frame n to), xi = band power of the scaled speech / band power of the scaled noise;
- weights[n]:  0 for the first three frames and for frames whose speech and noise are both silent;
- mixture[n], speech[n]: the magnitudes of bins 0..333 of the mixture and of the speech alone in
  frame n - 3, which the output-domain loss compares after applying the plug-in's gain.
Speech and noise are cut at 48 kHz from the packed corpus, resampled to the example's rate and
transformed separately; the mixture's spectrum is S + g N (the transform is linear), so the targets
and the features come from the same two transforms.
"""

import collections
import fractions
import math
import os
import pathlib

import numpy as np
from scipy import signal

import features as F

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE / "data"
STORE_RATE = 48000

RATES = (48000, 44100, 16000, 22050, 32000, 24000, 8000, 11025)
RATE_WEIGHTS = (0.28, 0.24, 0.16, 0.14, 0.05, 0.05, 0.04, 0.04)
# Continuous speech (read sentences and dialogue) is drawn more often than isolated words.
SOURCE_WEIGHTS = {"fillets": 3.0, "tuxpaint": 2.0, "queen": 1.5, "klettres": 0.6, "ktuberling": 0.6,
                  "hedgewars": 0.8, "warzone": 1.0, "festvox-ru": 3.0, "sky": 3.0, "drascula-en": 2.0,
                  "drascula-es": 2.0, "drascula-it": 2.0, "nexuiz": 1.0}
# Speech stored as 8-bit samples at 11 kHz, or a low-rate MP3: band-limited and with a hiss of its
# own, which the target counts as speech. So these are never the clean condition and are mixed only at
# SNRs where that hiss lies far (20 dB or more) below the added noise.
NARROW_SOURCES = ("sky", "drascula-en", "drascula-es", "drascula-it", "queen")
NARROW_MAX_SNR_DB = 10.0
CODEC_SUFFIX = "+codec"  # the groups prepare_data.py stores after a lossy codec
CODEC_SHARE = 0.15
LOWPASS_HZ = (3400, 4000, 5500, 7000, 8000, 11000, 16000)

# One training sequence: the network's inputs and targets, and what the output-domain loss needs.
Example = collections.namedtuple("Example", "features targets weights rate mixture speech")


# ---------------------------------------------------------------- the packed corpus

def pack(kind, split):
    """Packs every clip of (kind, split) from the manifest into data/cache/<kind>-<split>.npy (int16,
    48 kHz) with a table of (start, length, group id); returns the paths. Done once."""
    import scipy.io.wavfile as wavfile
    cache = DATA / "cache"
    cache.mkdir(exist_ok=True)
    audio_path = cache / f"{kind}-{split}.npy"
    table_path = cache / f"{kind}-{split}-table.npy"
    groups_path = cache / f"{kind}-{split}-groups.txt"
    manifest = DATA / "manifest.tsv"
    if (audio_path.exists() and table_path.exists() and groups_path.exists()
            and groups_path.stat().st_mtime >= manifest.stat().st_mtime):
        return audio_path, table_path, groups_path
    rows = []
    with open(manifest) as f:
        next(f)
        for line in f:
            k, s, source, group, seconds, path = line.rstrip("\n").split("\t")
            if k == kind and s == split:
                rows.append((source + "/" + group, path))
    groups = sorted({g for g, _ in rows})
    gid = {g: i for i, g in enumerate(groups)}
    chunks, table, pos = [], [], 0
    for g, path in rows:
        rate, x = wavfile.read(DATA / path)
        assert rate == STORE_RATE and x.dtype == np.int16
        chunks.append(x)
        table.append((pos, len(x), gid[g]))
        pos += len(x)
    # Several processes may pack at once (two runs starting together): each writes files of its own and
    # moves them into place whole, so no reader ever maps a file that another process is still writing.
    # The groups file is moved last: its arrival marks the cache complete.
    finals = (audio_path, table_path, groups_path)
    temps = [p.with_name(f"{p.stem}.tmp{os.getpid()}{p.suffix}") for p in finals]
    try:
        np.save(temps[0], np.concatenate(chunks) if chunks else np.zeros(0, np.int16))
        np.save(temps[1], np.array(table, dtype=np.int64).reshape(-1, 3))
        temps[2].write_text("\n".join(groups) + "\n")
        for temp, final in zip(temps, finals):
            os.replace(temp, final)
    finally:  # an interrupted packer leaves no corpus-sized file behind
        for temp in temps:
            temp.unlink(missing_ok=True)
    return audio_path, table_path, groups_path


class Pool:
    """Memory-mapped clips of one kind and split, grouped by speaker (speech) or source (noise)."""

    def __init__(self, kind, split):
        audio_path, table_path, groups_path = pack(kind, split)
        self.audio = np.load(audio_path, mmap_mode="r")
        self.table = np.load(table_path)
        self.groups = groups_path.read_text().split()
        self.by_group = [np.flatnonzero(self.table[:, 2] == g) for g in range(len(self.groups))]
        names = [self.groups[self.table[c[0], 2]] for c in self.by_group if len(c)]
        self.by_group = [c for c in self.by_group if len(c)]
        # a group's codec copy is drawn in place of the group itself, not as one more speaker
        index = {n: i for i, n in enumerate(names)}
        self.codec_of = {i: index.get(n + CODEC_SUFFIX) for i, n in enumerate(names)}
        plain = [i for i, n in enumerate(names) if not n.endswith(CODEC_SUFFIX)]
        # sources are drawn by weight first, then one of their groups, so that a source with many
        # small groups (letters in 25 languages) does not crowd out one long narrated game
        sources = sorted({names[i].split("/")[0] for i in plain})
        self.source_groups = [[i for i in plain if names[i].split("/")[0] == s] for s in sources]
        w = np.array([SOURCE_WEIGHTS.get(s, 1.0) for s in sources])
        self.source_weights = w / w.sum()
        self.narrow = {int(self.table[self.by_group[i][0], 2]) for i, n in enumerate(names)
                       if n.split("/")[0] in NARROW_SOURCES}
        self.seconds = self.table[:, 1].sum() / STORE_RATE

    def random_group(self, rng):
        groups = self.source_groups[rng.choice(len(self.source_groups), p=self.source_weights)]
        g = groups[rng.integers(len(groups))]
        if self.codec_of.get(g) is not None and rng.random() < CODEC_SHARE:
            g = self.codec_of[g]
        return self.by_group[g]

    def is_narrow(self, group_id):
        return int(group_id) in self.narrow

    def clip(self, index):
        start, length, _ = self.table[index]
        return np.asarray(self.audio[start:start + length], dtype=np.float32) / 32768.0

    def group_of(self, index):
        return self.table[index, 2]


# ---------------------------------------------------------------- signal helpers

def resample(x, rate):
    if rate == STORE_RATE:
        return x
    r = fractions.Fraction(rate, STORE_RATE)
    return signal.resample_poly(x, r.numerator, r.denominator).astype(np.float32)


def rms(x):
    return float(np.sqrt(np.mean(np.square(x, dtype=np.float64)) + 1e-30))


def trim_silence(x, threshold_db=-45.0, keep=0.05):
    """The clip without its leading and trailing quiet (10 ms frames below threshold re. the loudest),
    keeping `keep` seconds on each side, so that the gaps between joined clips are the ones chosen."""
    frame = STORE_RATE // 100
    n = len(x) // frame
    if n < 3:
        return x
    energy = np.square(x[:n * frame].reshape(n, frame), dtype=np.float32).mean(axis=1)
    loud = np.flatnonzero(energy > energy.max() * 10 ** (threshold_db / 10))
    pad = int(keep * STORE_RATE)
    return x[max(0, loud[0] * frame - pad):min(len(x), (loud[-1] + 1) * frame + pad)]


def speech_track(pool, rng, samples, group=None, pauses=True):
    """Clips of one speaker joined into running speech at 48 kHz, at least `samples` long: each clip's
    own leading and trailing quiet trimmed, then short gaps (mostly 0.1-0.5 s, a few longer pauses)."""
    clips = pool.random_group(rng) if group is None else group
    out, total = [], 0
    if pauses and rng.random() < 0.3:
        lead = int(rng.uniform(0, 1.0) * STORE_RATE)
        out.append(np.zeros(lead, np.float32))
        total += lead
    level = rng.uniform(0.3, 1.0)
    while total < samples:
        c = trim_silence(pool.clip(clips[rng.integers(len(clips))]))
        peak = np.max(np.abs(c)) + 1e-9
        # one talker's level drifts a little from line to line; recordings' own levels do not count
        c = c / peak * level * 10 ** (rng.uniform(-3, 3) / 20)
        out.append(c)
        total += len(c)
        if pauses:
            gap = rng.uniform(0.1, 0.5) if rng.random() < 0.85 else rng.uniform(0.5, 1.5)
            g = int(gap * STORE_RATE)
            out.append(np.zeros(g, np.float32))
            total += g
    x = np.concatenate(out)
    start = rng.integers(0, max(1, len(x) - samples))
    return x[start:start + samples]


def real_noise_track(pool, rng, samples):
    """Real recordings of one randomly chosen source, joined with cross-fades, at 48 kHz."""
    clips = pool.random_group(rng)
    out, total = [], 0
    while total < samples:
        c = pool.clip(clips[rng.integers(len(clips))])
        if len(c) > samples:
            s = rng.integers(0, len(c) - samples)
            c = c[s:s + samples]
        c = c / (rms(c) + 1e-6) * 10 ** (rng.uniform(-6, 6) / 20)
        if rng.random() < 0.3 and len(c) < samples:  # short effects with silence around
            c = np.concatenate([c, np.zeros(int(rng.uniform(0, 1.0) * STORE_RATE), np.float32)])
        out.append(c)
        total += len(c)
    x = np.concatenate(out)
    start = rng.integers(0, max(1, len(x) - samples))
    return x[start:start + samples]


def coloured_noise(rng, samples, rate):
    """White, pink or brown noise (power slope 0, -1 or -2 per decade of frequency, or in between)."""
    slope = rng.choice([0.0, -1.0, -2.0, rng.uniform(-2.0, 0.5)])
    spec = np.fft.rfft(rng.standard_normal(samples))
    f = np.fft.rfftfreq(samples, 1.0 / rate)
    f[0] = f[1]
    spec *= (f / 1000.0) ** (slope / 2)
    x = np.fft.irfft(spec, n=samples)
    return (x / (rms(x) + 1e-12)).astype(np.float32)


def hum(rng, samples, rate):
    """Mains hum and buzz at 50 or 60 Hz: half the time a hum of a few harmonics, half the time the buzz
    of a ground loop, a transformer or a dimmer, whose harmonics (often the odd ones strongest) reach
    1-8 kHz; plus a little hiss. A network taught only the first took buzz above 1 kHz for voiced speech,
    which is harmonic too."""
    base = rng.choice([50.0, 60.0]) * rng.uniform(0.995, 1.005)
    if rng.random() < 0.5:
        count = int(rng.integers(3, 20))
        even = 1.0
    else:
        count = int(rng.uniform(1000.0, 8000.0) / base)
        even = rng.uniform(0.2, 1.0) if rng.random() < 0.7 else 1.0
    count = max(1, min(count, int((rate / 2 - 1) / base)))
    slope = rng.uniform(0.3, 1.5)
    # The sound repeats every cycle of the base: one cycle is built and read along the time axis.
    points = 4096
    phase = np.arange(points) / points
    cycle = np.zeros(points)
    for k in range(1, count + 1):
        weight = rng.uniform(0.3, 1.0) * (1.0 if k % 2 else even) / k ** slope
        cycle += weight * np.sin(2 * np.pi * k * phase + rng.uniform(0, 6.3))
    position = (np.arange(samples) * (base / rate) + rng.random()) % 1.0 * points
    x = np.interp(position, np.arange(points + 1), np.append(cycle, cycle[0]))
    x = x / (rms(x) + 1e-12) + 10 ** (rng.uniform(-40, -15) / 20) * rng.standard_normal(samples)
    return x.astype(np.float32)


def clicks(rng, samples, rate):
    """Clicks and crackle: sparse impulses, some filtered, over a faint noise bed."""
    x = 10 ** (rng.uniform(-50, -25) / 20) * rng.standard_normal(samples)
    count = int(rng.uniform(0.5, 40) * samples / rate)
    pos = rng.integers(0, samples, count)
    x[pos] += rng.choice([-1, 1], count) * rng.uniform(0.2, 1.0, count)
    if rng.random() < 0.5:
        b, a = signal.butter(2, rng.uniform(0.05, 0.9), "low" if rng.random() < 0.5 else "high")
        x = signal.lfilter(b, a, x)
    return (x / (rms(x) + 1e-12)).astype(np.float32)


def babble(speech, rng, samples, exclude_group):
    voices = int(rng.integers(3, 9))
    x = np.zeros(samples, np.float32)
    for _ in range(voices):
        for _try in range(5):
            group = speech.random_group(rng)
            if speech.group_of(group[0]) != exclude_group:
                break
        v = speech_track(speech, rng, samples, group=group, pauses=rng.random() < 0.5)
        x += v / (rms(v) + 1e-6) * 10 ** (rng.uniform(-6, 3) / 20)
    return x


def room_response(rng, rt60, rate=STORE_RATE):
    """A synthetic room: the direct sound, then noise decaying by 60 dB over rt60 seconds (a slower
    build-up of the first few milliseconds, the highs decaying faster than the lows)."""
    n = int(rt60 * 1.2 * rate)
    t = np.arange(n) / rate
    tail = rng.standard_normal(n) * np.exp(-6.9 * t / rt60)
    tail *= 1.0 - np.exp(-t / 0.004)
    lowpass = signal.butter(1, min(0.95, rng.uniform(3000, 12000) / (rate / 2)))
    tail = signal.lfilter(*lowpass, tail)
    # direct-to-reverberant energy ratio -3 to +12 dB
    tail *= 10 ** (-rng.uniform(-3, 12) / 20) / (np.sqrt(np.sum(tail ** 2)) + 1e-12)
    h = np.concatenate([[1.0], tail[1:]])
    return h.astype(np.float32)


def at_level_of(y, x):
    """y scaled to x's RMS level, as float32: an effect changes a voice's sound, not its loudness."""
    return (y * (rms(x) / (rms(y) + 1e-12))).astype(np.float32)


def reverberate(x, rng):
    """x in a synthetic room (RT60 0.1 to 0.8 s), at x's level."""
    return at_level_of(signal.fftconvolve(x, room_response(rng, rng.uniform(0.1, 0.8)))[:len(x)], x)


def process_voice(x, rng, rate=STORE_RATE):
    """x as games and broadcasts treat voices, at x's level: a radio (band-pass and soft saturation), a ring
    modulator, or a metallic comb (a voice through a pipe or a machine). Each adds dense harmonics that
    move with the voice, which the network must keep as speech rather than take for a buzz."""
    kind = rng.choice(["radio", "ring", "comb"])
    if kind == "radio":
        low, high = rng.uniform(200, 600), rng.uniform(2200, 4500)
        band = signal.butter(4, [low, high], btype="bandpass", fs=rate, output="sos")
        y = signal.sosfilt(band, x)
        # soft saturation of the peaks only, and the band again after it, as the set's output stage would
        drive = 10 ** (rng.uniform(0, 12) / 20) / (np.max(np.abs(y)) + 1e-12)
        y = signal.sosfilt(band, np.tanh(y * drive))
    elif kind == "ring":
        t = np.arange(len(x)) / rate
        wet = rng.uniform(0.5, 1.0)
        y = x * ((1 - wet) + wet * np.sin(2 * np.pi * rng.uniform(30, 150) * t + rng.uniform(0, 2 * np.pi)))
    else:
        delay = int(rate / rng.uniform(70, 250))
        a = np.zeros(delay + 1)
        a[0], a[delay] = 1.0, -rng.uniform(0.5, 0.85)
        y = signal.lfilter([1.0], a, x)
    return at_level_of(y, x)


def lowpass_curve(freqs, cutoff):
    """Magnitude of an eighth-order Butterworth low-pass: band-limited speech (telephone, old
    recordings, low-rate codecs) as a smooth roll-off, not a brick wall."""
    return (1.0 / np.sqrt(1.0 + (np.maximum(freqs, 0) / cutoff) ** 16)).astype(np.float32)


TELEPHONE_LOW_HZ = 300.0


def highpass_curve(freqs, cutoff):
    """Magnitude of a fourth-order Butterworth high-pass: the low end that a telephone line cuts."""
    return (1.0 / np.sqrt(1.0 + (cutoff / np.maximum(freqs, 1e-3)) ** 8)).astype(np.float32)


def mix_snr_db(rng):
    """Mostly -5 to 15 dB, where the plug-in is used and judged, some below and above."""
    u = rng.random()
    if u < 0.75:
        return rng.uniform(-5, 15)
    return rng.uniform(-10, -5) if u < 0.85 else rng.uniform(15, 30)


def eq_curve(rng, freqs, strength):
    """A smooth random gain over frequency (tilt plus two bumps on a log axis), dB up to ~strength."""
    lf = np.log2(np.maximum(freqs, 20.0) / 1000.0)
    db = rng.uniform(-1, 1) * strength * 0.5 * np.clip(lf, -4, 4) / 2
    for _ in range(2):
        db += rng.uniform(-1, 1) * strength * np.exp(-0.5 * ((lf - rng.uniform(-3, 3)) / rng.uniform(0.3, 1.5)) ** 2)
    return (10 ** (db / 20)).astype(np.float32)


# ---------------------------------------------------------------- examples

NOISE_MIX = {"real": 0.60, "coloured": 0.14, "hum": 0.05, "clicks": 0.04, "babble": 0.07, "two": 0.10}


def parse_noise_mix(text):
    """'babble=0.12,hum=0.09' -> NOISE_MIX with those shares changed and the real recordings' share taking up
    the difference, so that the shares still add up to one."""
    mix = dict(NOISE_MIX)
    for part in filter(None, text.split(",")):
        kind, share = part.split("=")
        if kind not in mix or kind == "real":
            raise ValueError(f"unknown or fixed noise kind: {kind}")
        mix[kind] = float(share)
    mix["real"] = 1.0 - sum(v for k, v in mix.items() if k != "real")
    if mix["real"] < 0 or any(v < 0 for v in mix.values()):
        raise ValueError(f"noise shares out of range: {mix}")
    return mix


class ExampleMaker:
    """noise_mix: the share of each kind of noise (NOISE_MIX unless given); processed_voices: the share of
    examples whose speech passes through process_voice (none unless given); telephone: the share of speech
    band-limited at 3.4 or 4 kHz that also loses what lies below 300 Hz (none unless given). Validation uses
    none of them, so that checkpoints of runs with other training mixes stay comparable."""

    def __init__(self, split, frames=200, seed=0, noise_mix=None, processed_voices=0.0, telephone=0.0):
        self.processed_voices = processed_voices
        self.telephone = telephone
        self.speech = Pool("speech", split)
        self.noise = Pool("noise", split)
        self.frames = frames
        self.rng = np.random.default_rng(seed)
        self.noise_mix = noise_mix or NOISE_MIX

    def noise_track(self, rng, samples48, rate, samples, speaker):
        kind = rng.choice(list(self.noise_mix), p=list(self.noise_mix.values()))
        if kind == "two":
            a = self.noise_track(rng, samples48, rate, samples, speaker)
            b = self.noise_track(rng, samples48, rate, samples, speaker)
            return a + b * 10 ** (rng.uniform(-15, 0) / 20)
        if kind == "real":
            x = resample(real_noise_track(self.noise, rng, samples48), rate)
        elif kind == "babble":
            x = resample(babble(self.speech, rng, samples48, speaker), rate)
        elif kind == "coloured":
            x = coloured_noise(rng, samples, rate)
        elif kind == "hum":
            x = hum(rng, samples, rate)
        else:
            x = clicks(rng, samples, rate)
        x = x[:samples]
        if len(x) < samples:
            x = np.pad(x, (0, samples - len(x)))
        if rng.random() < 0.3:  # slow level drift, as a door opens or a fan speeds up
            env = np.interp(np.arange(samples), np.linspace(0, samples, 5), 10 ** (rng.uniform(-8, 8, 5) / 20))
            x = x * env.astype(np.float32)
        return x

    def make(self, rng=None, rate=None, condition=None, snr_db=None, level_db=None):
        rng = self.rng if rng is None else rng
        rate = rate or int(rng.choice(RATES, p=RATE_WEIGHTS))
        n = F.fft_size_for_rate(rate)
        hop = n // 2
        T = self.frames
        samples = (T - 1) * hop + n
        samples48 = int(math.ceil(samples * STORE_RATE / rate)) + 64

        group_clips = self.speech.random_group(rng)
        speaker = self.speech.group_of(group_clips[0])
        narrow = self.speech.is_narrow(speaker)
        s = speech_track(self.speech, rng, samples48, group=group_clips)
        if self.processed_voices and rng.random() < self.processed_voices:  # the effect is part of the voice
            s = process_voice(s, rng)
        if rng.random() < 0.2:  # the target is the reverberant speech: the plug-in removes noise only
            s = reverberate(s, rng)
        s = resample(s, rate)[:samples]
        s = np.pad(s, (0, samples - len(s)))
        v = self.noise_track(rng, samples48, rate, samples, speaker)

        # Clean speech one time in five: with fewer, the network hedged on every speech-like pattern
        # (babble included) and took several dB off clean recordings.
        if condition is None:
            condition = rng.choice(["mix", "clean", "noise"], p=[0.72, 0.20, 0.08])
            if narrow and condition == "clean":
                condition = "mix"
        if snr_db is None:
            snr_db = rng.uniform(40, 70) if condition == "clean" else mix_snr_db(rng)
        if narrow:
            snr_db = min(snr_db, NARROW_MAX_SNR_DB)
        if condition == "noise":
            s = np.zeros_like(s)
        sr, vr = rms(s), rms(v)
        if sr > 0:
            v = v * (sr / (vr + 1e-12)) * 10 ** (-snr_db / 20)

        # Digital silence: an onset after silence (the plug-in's state is reset there too) or a
        # short drop-out of up to nine whole frames, which the plug-in still runs the network on.
        u = rng.random()
        if u < 0.15:
            cut = int(rng.uniform(0, 6 * hop))
            s[:cut] = 0
            v[:cut] = 0
        elif u < 0.25:
            k = int(rng.integers(1, 10))
            a = int(rng.integers(0, samples - (k + 1) * hop - n))
            s[a:a + (k + 1) * hop + n - hop] = 0
            v[a:a + (k + 1) * hop + n - hop] = 0

        S = F.stft(s, n, prefeed=False)[:T]
        V = F.stft(v, n, prefeed=False)[:T]
        freqs = np.arange(F.MASK_BINS) * rate / n
        S *= eq_curve(rng, freqs, 6.0)
        cutoffs = [c for c in LOWPASS_HZ if c < 0.45 * rate]
        if cutoffs and rng.random() < 0.35:
            cutoff = cutoffs[rng.integers(len(cutoffs))]
            S *= lowpass_curve(freqs, cutoff)
            if self.telephone and cutoff <= 4000 and rng.random() < self.telephone:  # a telephone line's band
                S *= highpass_curve(freqs, TELEPHONE_LOW_HZ)
        V *= eq_curve(rng, freqs, 12.0)

        mix = S + V
        level_db = rng.uniform(-50, -10) if level_db is None else level_db
        wave_rms = math.sqrt(rms(s) ** 2 + rms(v) ** 2) + 1e-12
        g = 10 ** (level_db / 20) / wave_rms
        S *= g
        V *= g
        mix *= g

        feats = F.band_features(np.abs(mix))
        ps, pv = F.band_power(S), F.band_power(V)
        target = np.zeros((T, F.NUM_BANDS), np.float32)
        weight = np.zeros(T, np.float32)
        d = F.LOOKAHEAD_FRAMES
        target[d:] = F.target_probability(ps[:-d], pv[:-d])
        alive = (ps.sum(axis=1) + pv.sum(axis=1)) > 0
        weight[d:] = alive[:-d]
        mixture = np.zeros((T, F.MASK_BINS), np.float32)
        speech = np.zeros((T, F.MASK_BINS), np.float32)
        mixture[d:] = np.abs(mix[:-d])
        speech[d:] = np.abs(S[:-d])
        return Example(feats, target, weight, rate, mixture, speech)

    def batch(self, size, rng=None):
        return stack(self.make(rng) for _ in range(size))


def stack(examples):
    """Examples -> one Example whose fields are stacked arrays (rates: a list)."""
    examples = list(examples)
    return Example(*(np.stack([getattr(e, f) for e in examples]) if f != "rate" else [e.rate for e in examples]
                     for f in Example._fields))
