"""Checks of the evaluation's measures against behaviour they are known to have.

    /usr/bin/python3 -m unittest training/test_metrics.py
"""

import pathlib
import sys
import unittest

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from evaluate import gain_split  # noqa: E402
from metrics import align_delay, si_sdr  # noqa: E402
from stoi import estoi, stoi  # noqa: E402

RATE = 16000


def speech_like(seconds=4.0, seed=0):
    """Voiced syllables about four a second: a harmonic complex whose pitch and spectral tilt
    wander, under a syllabic envelope with pauses. Its band envelopes fluctuate the way
    speech's do, which is what STOI and ESTOI follow."""
    rng = np.random.default_rng(seed)
    n = int(seconds * RATE)
    t = np.arange(n) / RATE
    f0 = 120 + 30 * np.sin(2 * np.pi * 0.7 * t)
    phase = 2 * np.pi * np.cumsum(f0) / RATE
    x = np.zeros(n)
    for k in range(1, 30):
        formant = 1.0 + np.sin(2 * np.pi * (0.9 + 0.13 * k) * t + rng.uniform(0, 2 * np.pi))
        x += formant * np.sin(k * phase) / k
    syllables = np.repeat(rng.random(int(seconds * 4) + 1) > 0.25, RATE // 4)[:n]
    envelope = np.convolve(syllables.astype(float), np.hanning(RATE // 20), "same")
    return x * envelope


def with_noise(x, snr_db, rng):
    n = rng.standard_normal(len(x))
    return x + n * np.sqrt(np.mean(x ** 2) / np.mean(n ** 2) / 10 ** (snr_db / 10))


class SiSdr(unittest.TestCase):
    def test_known_ratios(self):
        rng = np.random.default_rng(0)
        s = rng.standard_normal(RATE)
        n = rng.standard_normal(RATE)
        n *= np.linalg.norm(s) / np.linalg.norm(n)
        cases = [("identical", s, 100, np.inf), ("scaled and offset", 3.0 * s + 0.5, 100, np.inf),
                 ("0 dB noise", s + n, -0.3, 0.3), ("10 dB noise", s + n / np.sqrt(10), 9.7, 10.3)]
        for name, estimate, low, high in cases:
            with self.subTest(name):
                self.assertTrue(low < si_sdr(estimate, s) < high)

    def test_delay_is_found(self):
        s = np.random.default_rng(1).standard_normal(RATE)
        self.assertEqual(align_delay(np.concatenate([np.zeros(37), s])[:RATE], s, 100), 37)


class Intelligibility(unittest.TestCase):
    """STOI (Taal et al. 2011) and ESTOI (Jensen and Taal 2016) on the same signals."""

    def setUp(self):
        self.x = speech_like()
        self.rng = np.random.default_rng(2)

    def test_identical_and_scaled_signals_score_one(self):
        for measure in (stoi, estoi):
            for gain in (1.0, 0.1):
                with self.subTest(measure=measure.__name__, gain=gain):
                    self.assertAlmostEqual(measure(self.x, gain * self.x, RATE), 1.0, places=6)

    def test_unrelated_noise(self):
        noise = self.rng.standard_normal(len(self.x))
        # Without STOI's clipping ESTOI has nothing to correlate; STOI's clipping at -15 dB lets
        # the clipped noise envelope follow the speech in quiet stretches, so it stays near 0.4.
        self.assertLess(abs(estoi(self.x, noise, RATE)), 0.1)
        self.assertLess(stoi(self.x, noise, RATE), 0.5)

    def test_rise_with_snr(self):
        for measure in (stoi, estoi):
            scores = [measure(self.x, with_noise(self.x, snr, self.rng), RATE)
                      for snr in (-15, -10, -5, 0, 5, 10, 20)]
            with self.subTest(measure=measure.__name__, scores=np.round(scores, 3)):
                self.assertTrue(all(b > a for a, b in zip(scores, scores[1:])))
                self.assertGreater(scores[-1], 0.95)

    def test_unequal_lengths_are_refused(self):
        for measure in (stoi, estoi):
            with self.assertRaises(ValueError):
                measure(self.x, self.x[:-1], RATE)


class GainSplit(unittest.TestCase):
    """Speech-level change and noise reduction from the output's per-bin gain."""

    def setUp(self):
        rng = np.random.default_rng(3)
        self.speech = speech_like()
        self.noise = with_noise(self.speech, 0, rng) - self.speech
        self.noisy = self.speech + self.noise

    def test_cases(self):
        cases = [
            # (what the system output, speech-level change range, noise reduction range)
            ("the input unchanged", self.noisy, (-0.1, 0.1), (-0.1, 0.1)),
            ("the input 6 dB down", self.noisy / 2, (-6.1, -5.9), (5.9, 6.1)),
            ("the input 6 dB up: gains above 1 are clipped", self.noisy * 2, (-0.1, 0.1), (-0.1, 0.1)),
            ("silence", np.zeros_like(self.noisy), (-np.inf, -60), (60, np.inf)),
            ("the clean speech", self.speech, (-2.0, 0.0), (5.0, np.inf)),
        ]
        for name, out, speech_range, noise_range in cases:
            speech_change, noise_reduction = gain_split(self.noisy, out, self.speech, self.noise, RATE)
            with self.subTest(name, speech_change=speech_change, noise_reduction=noise_reduction):
                self.assertTrue(speech_range[0] <= speech_change <= speech_range[1])
                self.assertTrue(noise_range[0] <= noise_reduction <= noise_range[1])


if __name__ == "__main__":
    unittest.main()
