"""Short-Time Objective Intelligibility (STOI) after Taal, Hendriks, Heusdens and Jensen,
"An Algorithm for Intelligibility Prediction of Time-Frequency Weighted Noisy Speech",
IEEE Trans. Audio, Speech and Language Processing 19(7), 2011.

Both signals are resampled to 10 kHz, frames where the clean signal is more than 40 dB below
its loudest frame are dropped from both, and the rest is analysed with 256-sample Hann frames
(50 % overlap, 512-point FFT) grouped into 15 one-third octave bands from 150 Hz. Over every
30-frame (384 ms) segment the processed band envelope is scaled to the clean one's energy and
clipped at a signal-to-distortion ratio of -15 dB; the score is the mean over segments and bands
of the correlation between clean and processed envelopes. Extended STOI (estoi) shares the
analysis and differs in the segment's score.

Usage: stoi(clean, processed, sample_rate) -> float, typically 0.4 (unintelligible) to 1.0;
       estoi(clean, processed, sample_rate) -> float, about 0 (unrelated) to 1.0.
"""

from fractions import Fraction

import numpy as np
from scipy.signal import resample_poly

FS = 10000            # analysis rate in Hz
FRAME_LEN = 256       # samples per frame at FS
HOP = FRAME_LEN // 2  # 50 % overlap
NFFT = 512
NUM_BANDS = 15
MIN_FREQ = 150.0      # centre of the lowest one-third octave band, Hz
SEGMENT = 30          # frames per intermediate intelligibility segment (384 ms)
BETA = -15.0          # lower bound of the signal-to-distortion ratio, dB
DYN_RANGE = 40.0      # frames this far below the loudest clean frame count as silent, dB

# MATLAB's hanning(N): a Hann window without its two zero end points.
_WINDOW = np.hanning(FRAME_LEN + 2)[1:-1]
_EPS = np.finfo(np.float64).eps


def third_octave_bands(fs=FS, nfft=NFFT, num_bands=NUM_BANDS, min_freq=MIN_FREQ):
    """Returns the (num_bands, nfft // 2 + 1) 0/1 matrix that sums FFT bins into bands,
    and the band centre frequencies. Band edges snap to the nearest bin, as in the paper's
    reference code."""
    freqs = np.linspace(0, fs, nfft + 1)[: nfft // 2 + 1]
    k = np.arange(num_bands, dtype=np.float64)
    centres = min_freq * 2.0 ** (k / 3.0)
    lower = min_freq * 2.0 ** ((2.0 * k - 1.0) / 6.0)
    upper = min_freq * 2.0 ** ((2.0 * k + 1.0) / 6.0)
    matrix = np.zeros((num_bands, len(freqs)))
    for b in range(num_bands):
        lo = int(np.argmin(np.square(freqs - lower[b])))
        hi = int(np.argmin(np.square(freqs - upper[b])))
        matrix[b, lo:hi] = 1.0
    return matrix, centres


_BAND_MATRIX, _ = third_octave_bands()


def _resample(x, fs_in, fs_out):
    if fs_in == fs_out:
        return x
    ratio = Fraction(int(round(fs_out)), int(round(fs_in)))
    return resample_poly(x, ratio.numerator, ratio.denominator)


def _frames(x):
    """Windowed frames starting every HOP samples while a whole frame fits with one hop to
    spare (the reference code's 1:K:length(x)-N)."""
    starts = np.arange(0, len(x) - FRAME_LEN, HOP)
    if len(starts) == 0:
        return np.zeros((0, FRAME_LEN))
    idx = starts[:, None] + np.arange(FRAME_LEN)[None, :]
    return x[idx] * _WINDOW[None, :]


def _overlap_add(frames):
    n = len(frames)
    out = np.zeros((n - 1) * HOP + FRAME_LEN if n else 0)
    for i in range(n):
        out[i * HOP: i * HOP + FRAME_LEN] += frames[i]
    return out


def remove_silent_frames(x, y):
    """Drops the frames whose clean energy is more than DYN_RANGE below the loudest clean
    frame, from both signals, and resynthesises each by overlap-add."""
    xf = _frames(x)
    yf = _frames(y)
    energies = 20.0 * np.log10(np.linalg.norm(xf, axis=1) + _EPS)
    keep = energies > np.max(energies) - DYN_RANGE if len(energies) else np.zeros(0, bool)
    return _overlap_add(xf[keep]), _overlap_add(yf[keep])


def _band_envelopes(x):
    spectrum = np.fft.rfft(_frames(x), n=NFFT, axis=1)
    power = np.square(np.abs(spectrum))
    return np.sqrt(power @ _BAND_MATRIX.T).T  # (bands, frames)


def _segment_envelopes(clean, processed, sample_rate):
    """The band envelopes of both signals after silent-frame removal, cut into every
    SEGMENT-frame window: two (segments, bands, SEGMENT) arrays."""
    x = np.asarray(clean, dtype=np.float64).ravel()
    y = np.asarray(processed, dtype=np.float64).ravel()
    if len(x) != len(y):
        raise ValueError("clean and processed signals differ in length")
    x = _resample(x, sample_rate, FS)
    y = _resample(y, sample_rate, FS)
    x, y = remove_silent_frames(x, y)

    X = _band_envelopes(x)
    Y = _band_envelopes(y)
    num_frames = X.shape[1]
    if num_frames < SEGMENT:
        raise ValueError("signal too short for STOI: %d frames after silence removal, need %d"
                         % (num_frames, SEGMENT))
    windows = np.arange(num_frames - SEGMENT + 1)[:, None] + np.arange(SEGMENT)[None, :]
    return X[:, windows].transpose(1, 0, 2), Y[:, windows].transpose(1, 0, 2)


def _normalise(v, axis):
    v = v - v.mean(axis=axis, keepdims=True)
    return v / (np.linalg.norm(v, axis=axis, keepdims=True) + _EPS)


def stoi(clean, processed, sample_rate):
    """STOI of `processed` against the time-aligned `clean` reference (1-D arrays of equal
    length at `sample_rate` Hz). Raises ValueError when the signals differ in length or leave
    fewer than SEGMENT frames after silent-frame removal."""
    xs, ys = _segment_envelopes(clean, processed, sample_rate)
    clip = 10.0 ** (-BETA / 20.0)
    alpha = np.sqrt(np.sum(xs * xs, axis=2, keepdims=True)
                    / (np.sum(ys * ys, axis=2, keepdims=True) + _EPS))
    yp = np.minimum(ys * alpha, xs * (1.0 + clip))
    return float(np.mean(np.sum(_normalise(xs, 2) * _normalise(yp, 2), axis=2)))


def estoi(clean, processed, sample_rate):
    """Extended STOI (Jensen and Taal, "An Algorithm for Predicting the Intelligibility of
    Speech Masked by Modulated Noise Maskers", IEEE/ACM TASLP 24(11), 2016), which also
    holds for fluctuating maskers such as babble or a competing talker. Same analysis as
    stoi(), but without the clipping: in each segment every band's envelope is made zero-mean
    and unit-norm over time, then every frame's spectrum zero-mean and unit-norm over the
    bands, and the score is the mean over frames of the clean and processed spectra's inner
    product. Near 0 for unrelated signals, 1 for identical ones."""
    xs, ys = _segment_envelopes(clean, processed, sample_rate)
    xn = _normalise(_normalise(xs, 2), 1)
    yn = _normalise(_normalise(ys, 2), 1)
    return float(np.mean(np.sum(xn * yn, axis=1)))
