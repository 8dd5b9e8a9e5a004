"""Signal-quality measures for the evaluation and the host quality test."""

import numpy as np

_EPS = np.finfo(np.float64).eps


def si_sdr(estimate, reference):
    """Scale-invariant signal-to-distortion ratio in dB (Le Roux et al., "SDR - half-baked or
    well done?", ICASSP 2019). Both signals are made zero-mean; the reference is scaled by the
    projection of the estimate onto it, and what the scaled reference leaves is distortion."""
    s_hat = np.asarray(estimate, dtype=np.float64).ravel()
    s = np.asarray(reference, dtype=np.float64).ravel()
    if len(s_hat) != len(s):
        raise ValueError("estimate and reference differ in length")
    s_hat = s_hat - s_hat.mean()
    s = s - s.mean()
    alpha = np.dot(s_hat, s) / (np.dot(s, s) + _EPS)
    target = alpha * s
    distortion = s_hat - target
    return 10.0 * np.log10((np.dot(target, target) + _EPS) / (np.dot(distortion, distortion) + _EPS))


def energy_db(x):
    """Mean power of a signal in dB relative to full scale (a full-scale sine is -3 dB)."""
    x = np.asarray(x, dtype=np.float64).ravel()
    return 10.0 * np.log10(np.mean(x * x) + 1e-30)


def align_delay(output, reference, max_lag):
    """Lag in samples (0..max_lag) at which `output` best matches `reference`, from the peak
    of their cross-correlation."""
    y = np.asarray(output, dtype=np.float64).ravel()
    x = np.asarray(reference, dtype=np.float64).ravel()
    n = 1
    while n < len(x) + len(y):
        n *= 2
    corr = np.fft.irfft(np.fft.rfft(y, n) * np.conj(np.fft.rfft(x, n)), n)
    return int(np.argmax(corr[: max_lag + 1]))
