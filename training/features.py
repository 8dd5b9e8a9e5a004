"""The plug-in's analysis, band features and mask mapping, in numpy, for training and evaluation.

Mirrors source/dsp (STFTProcessor, FilterProcessor::computeMask, shapeMask, the dB-to-gain table):
- frames: square-root periodic Hann window, hop N/2, the input scaled by 2 / sum(window) so that a
  sinusoid of amplitude A gives a bin magnitude close to A; N/2 zeros are pre-fed, so frame m covers
  input samples m*hop - N ... m*hop - 1 (m = 1, 2, ...);
- features: channel-mean magnitude of bins 0..333, mean per band (256 bands: 210 single bins, 30 pairs,
  16 groups of four), natural log, values below -14 (or not finite) set to -14, then (L + 14) / 14;
- mask: output p -> g = -5 + 22 sqrt(2) erfinv(2p - 1) dB -> log-spectral-amplitude gain, expanded to
  bins, bins 0..2 zero; the newest frame's mask applies to the frame three hops older.
"""

import math

import numpy as np
from scipy import special

NUM_BANDS = 256
MASK_BINS = 334
LOOKAHEAD_FRAMES = 3
FEATURE_FLOOR_LOG = -14.0
OUTPUT_MEAN_DB = -5.0
OUTPUT_SCALE_DB = 22.0


def fft_size_for_rate(rate):
    if rate in (88200.0, 96000.0):
        return 4096
    if rate == 192000.0:
        return 8192
    return 2048 if rate > 32000 else 1024


def band_of_bin():
    """band index of each of the 334 mask bins."""
    bands = np.empty(MASK_BINS, dtype=np.int64)
    bands[:210] = np.arange(210)
    bands[210:270] = 210 + (np.arange(60) // 2)
    bands[270:334] = 240 + (np.arange(64) // 4)
    return bands


BAND_OF_BIN = band_of_bin()
BAND_WIDTH = np.bincount(BAND_OF_BIN, minlength=NUM_BANDS).astype(np.float32)
# [334, 256] averaging matrix: band mean = bins @ BAND_MEAN
BAND_MEAN = np.zeros((MASK_BINS, NUM_BANDS), dtype=np.float32)
BAND_MEAN[np.arange(MASK_BINS), BAND_OF_BIN] = 1.0 / BAND_WIDTH[BAND_OF_BIN]


def analysis_window(fft_size):
    """sqrt of the periodic Hann window computed in float as JUCE's table, and the input scale 2 / S."""
    i = np.arange(fft_size, dtype=np.float32)
    angle = (np.float32(2.0) * i) * np.float32(math.pi) / np.float32(fft_size)
    hann = (0.5 - 0.5 * np.cos(angle.astype(np.float32)).astype(np.float64)).astype(np.float32)
    window = np.sqrt(hann).astype(np.float32)
    total = np.float32(0.0)
    for v in window:  # ascending float sum, as the plug-in adds it
        total = np.float32(total + v)
    return window, np.float32(2.0) / total


_WINDOWS = {}


def window_and_scale(fft_size):
    if fft_size not in _WINDOWS:
        _WINDOWS[fft_size] = analysis_window(fft_size)
    return _WINDOWS[fft_size]


def stft(x, fft_size, num_bins=MASK_BINS, prefeed=True):
    """Complex spectra [frames, num_bins] of a mono signal (or [..., samples] batch), as the plug-in's
    analysis stores them (input scale included). Frame m of the result is the plug-in's frame m + 1."""
    window, scale = window_and_scale(fft_size)
    hop = fft_size // 2
    x = np.asarray(x, dtype=np.float32)
    if prefeed:
        pad = [(0, 0)] * (x.ndim - 1) + [(hop, 0)]
        x = np.pad(x, pad)
    frames = (x.shape[-1] - fft_size) // hop + 1
    if frames <= 0:
        return np.zeros(x.shape[:-1] + (0, num_bins), dtype=np.complex64)
    idx = np.arange(fft_size)[None, :] + hop * np.arange(frames)[:, None]
    seg = x[..., idx] * (window * scale)
    spec = np.fft.rfft(seg, axis=-1)[..., :num_bins]
    return spec.astype(np.complex64)


def band_features(magnitude):
    """[..., 334] channel-mean magnitudes -> [..., 256] features in 0..1 (0 also for silent bands)."""
    mean = magnitude.astype(np.float32) @ BAND_MEAN
    with np.errstate(divide="ignore", invalid="ignore"):
        log = np.log(mean)
    log = np.where(np.isfinite(log) & (log >= FEATURE_FLOOR_LOG), log, FEATURE_FLOOR_LOG)
    return ((log + 14.0) / 14.0).astype(np.float32)


def band_power(spec):
    """[..., 334] complex -> [..., 256] mean squared magnitude per band."""
    p = (spec.real.astype(np.float32) ** 2 + spec.imag.astype(np.float32) ** 2)
    return p @ BAND_MEAN


def target_probability(speech_power, noise_power, floor=1e-20):
    """p* = Phi((xi_dB + 5) / 22) with xi the band's speech-to-noise power ratio."""
    xi_db = 10.0 * (np.log10(speech_power + floor) - np.log10(noise_power + floor))
    xi_db = np.clip(xi_db, -80.0, 80.0)
    return special.ndtr((xi_db - OUTPUT_MEAN_DB) / OUTPUT_SCALE_DB).astype(np.float32)


def output_to_db(p):
    """The plug-in's reading of a network output as a speech-to-noise ratio in dB."""
    p = np.asarray(p, dtype=np.float64)
    return OUTPUT_MEAN_DB + OUTPUT_SCALE_DB * math.sqrt(2.0) * special.erfinv(2.0 * p - 1.0)


def snr_db_to_gain(x_db):
    """Log-spectral-amplitude gain xi/(1+xi) exp(E1(xi)/2) for xi = 10^(x/10)."""
    xi = np.maximum(10.0 ** (np.asarray(x_db, dtype=np.float64) / 10.0), 1e-12)
    return xi / (1.0 + xi) * np.exp(0.5 * special.exp1(xi))


TABLE_LOW_DB, TABLE_HIGH_DB, TABLE_SIZE = -60.0, 40.0, 4096
_TABLE_X = TABLE_LOW_DB + (TABLE_HIGH_DB - TABLE_LOW_DB) * np.arange(TABLE_SIZE) / (TABLE_SIZE - 1)
_TABLE = snr_db_to_gain(_TABLE_X)
DEFAULT_SENSITIVITY, DEFAULT_REDUCTION_DB = 50.0, 15.0


def sensitivity_exponent(sensitivity):
    """The power the Sensitivity control raises the mask to (1.861 at the default 50)."""
    return math.exp(math.log((sensitivity + 50.0) / 150.0) / 0.19) * 11.5 + 0.5


def mask_from_output(p):
    """[..., 256] network outputs -> [..., 334] mask as computeMask leaves it (before shaping)."""
    g = output_to_db(p)
    gain = np.interp(np.clip(g, TABLE_LOW_DB, TABLE_HIGH_DB), _TABLE_X, _TABLE)
    gain = np.where(g <= TABLE_LOW_DB, 0.0, gain)
    mask = gain[..., BAND_OF_BIN].astype(np.float32)
    mask[..., :3] = 0.0
    return mask


def torch_default_gain(logits):
    """The plug-in's gain per bin at default settings (Sensitivity 50, Reduction 15 dB), as a
    differentiable function of the network's logits [..., 256] -> [..., 334]: the output read as dB,
    the log-spectral-amplitude table read with linear interpolation, the sensitivity exponent, the
    floor. Bins 0..2 are left as they are (the plug-in zeroes them; nothing is learnt there)."""
    import torch

    global _TORCH_TABLE
    if _TORCH_TABLE is None:
        _TORCH_TABLE = (torch.tensor(_TABLE, dtype=torch.float32), torch.from_numpy(BAND_OF_BIN))
    table, band_of_bin = _TORCH_TABLE
    p = torch.sigmoid(logits).clamp(1e-6, 1.0 - 1e-6)
    db = OUTPUT_MEAN_DB + OUTPUT_SCALE_DB * math.sqrt(2.0) * torch.erfinv(2.0 * p - 1.0)
    entries_per_db = (TABLE_SIZE - 1) / (TABLE_HIGH_DB - TABLE_LOW_DB)
    position = (db.clamp(TABLE_LOW_DB, TABLE_HIGH_DB) - TABLE_LOW_DB) * entries_per_db
    lower = position.detach().floor().clamp(0, TABLE_SIZE - 2)
    frac = position - lower
    lower = lower.long()
    gain = table[lower] * (1.0 - frac) + table[lower + 1] * frac
    gain = gain[..., band_of_bin]
    floor = torch.tensor(10.0 ** (-DEFAULT_REDUCTION_DB / 20.0))
    return torch.maximum(gain.clamp(min=1e-12) ** sensitivity_exponent(DEFAULT_SENSITIVITY), floor)


_TORCH_TABLE = None


def shape_mask(mask, sensitivity=DEFAULT_SENSITIVITY, reduction_db=DEFAULT_REDUCTION_DB):
    """Spectral Focus off: mask ** e(sensitivity), floored at 10^(-reduction/20) below 60 dB."""
    out = np.power(mask, sensitivity_exponent(sensitivity))
    if reduction_db < 60.0:
        out = np.maximum(out, 10.0 ** (-reduction_db / 20.0))
    return out.astype(np.float32)


def gate_spectra(signal, rate):
    """Complex spectra [frames, N/2 + 1] of a mono signal framed as apply_plugin_gate frames it: half a
    frame of zeros before (the plug-in's prefeed), and enough after for the last samples' masks to
    arrive three frames later."""
    n = fft_size_for_rate(rate)
    hop = n // 2
    window, scale = window_and_scale(n)
    padded = np.pad(np.asarray(signal, dtype=np.float32), (hop, n + 3 * hop))
    frames = (len(padded) - n) // hop + 1
    idx = np.arange(n)[None, :] + hop * np.arange(frames)[:, None]
    return np.fft.rfft(padded[idx] * (window * scale), axis=-1)


def true_probabilities(speech, noise, rate):
    """What a perfect network would output for speech + noise, one row per apply_plugin_gate frame:
    row m holds the target of frame m - 3 (the frame the plug-in applies row m to), p* of each band's
    speech power over its noise power as dataset.py builds the training targets. The first three rows
    reach no frame and are zero."""
    d = LOOKAHEAD_FRAMES
    ps = band_power(gate_spectra(speech, rate)[:, :MASK_BINS])
    pv = band_power(gate_spectra(noise, rate)[:, :MASK_BINS])
    out = np.zeros(ps.shape, np.float32)
    out[d:] = target_probability(ps[:-d], pv[:-d])
    return out


def apply_plugin_gate(x, rate, probabilities_fn, sensitivity=DEFAULT_SENSITIVITY, reduction_db=DEFAULT_REDUCTION_DB,
                      others=None):
    """The plug-in's Normal mode on a mono signal, with the network replaced by probabilities_fn
    (features [frames, 256] -> outputs [frames, 256]). Returns the output aligned with x (the plug-in's
    latency of 2.5 N removed). The ten-frame silence rule is applied like the plug-in's.
    With `others` (signals as long as x, e.g. the speech and the noise x was mixed from), the gains
    x's analysis chose are applied to each of them too, and (output, [their outputs]) is returned."""
    n = fft_size_for_rate(rate)
    hop = n // 2
    window, scale = window_and_scale(n)
    x = np.asarray(x, dtype=np.float32)
    length = len(x)
    spec = gate_spectra(x, rate)
    frames = len(spec)
    mag = np.abs(spec[:, :MASK_BINS]).astype(np.float32)
    feats = band_features(mag)
    probs = probabilities_fn(feats)
    mask = shape_mask(mask_from_output(probs), sensitivity, reduction_db)
    silent = mag.sum(axis=1) < 1e-12
    run = 10
    for m in range(frames):
        run = run + 1 if silent[m] else 0
        if run >= 10:
            run = 10
            mask[m] = shape_mask(np.zeros(MASK_BINS, np.float32), sensitivity, reduction_db)
    top = (mask[:, 319:334].sum(axis=1) * 0.0625) ** 2
    gains = np.empty(spec.shape, dtype=np.float32)
    gains[:, :MASK_BINS] = 0.0
    gains[:, MASK_BINS:] = 0.0
    # frame m's mask scales frame m - 3
    gains[:frames - LOOKAHEAD_FRAMES, :MASK_BINS] = mask[LOOKAHEAD_FRAMES:]
    gains[:frames - LOOKAHEAD_FRAMES, MASK_BINS:] = top[LOOKAHEAD_FRAMES:, None]

    def synthesise(spectra):
        y = np.fft.irfft(spectra * gains, n=n, axis=-1) * window / scale  # unit-gain overlap-add
        out = np.zeros((frames - 1) * hop + n, dtype=np.float64)
        for m in range(frames):
            out[m * hop:m * hop + n] += y[m]
        return out[hop:hop + length].astype(np.float32)

    if others is None:
        return synthesise(spec)
    return synthesise(spec), [synthesise(gate_spectra(o, rate)) for o in others]
