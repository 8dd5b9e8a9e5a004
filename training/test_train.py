"""The speech weight of the output-domain loss eases with the sequence's SNR as its flag says.

    /usr/bin/python3 -m unittest training/test_train.py
"""

import pathlib
import sys
import unittest

import numpy as np
import torch

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import train  # noqa: E402


def _sequence(snr_db, seed):
    """Magnitudes of speech and of speech plus noise at snr_db (|S + N|² averages to |S|² + |N|²)."""
    rng = np.random.default_rng(seed)
    shape = (1, 200, len(train.F.BAND_OF_BIN))
    speech = rng.standard_normal(shape) + 1j * rng.standard_normal(shape)
    noise = (rng.standard_normal(shape) + 1j * rng.standard_normal(shape)) * 10 ** (-snr_db / 20)
    return np.abs(speech + noise).astype(np.float32), np.abs(speech).astype(np.float32)


class SpeechWeightBySnr(unittest.TestCase):
    def test_eases_from_the_speech_weight_at_0_db_to_the_low_weight_at_minus_7_5_db(self):
        # (SNR, weight expected with --speech-weight 4 --low-snr-speech-weight 1.5)
        cases = [(40.0, 4.0), (5.0, 4.0), (0.5, 4.0), (-3.75, 2.75), (-7.5, 1.5), (-20.0, 1.5)]
        mixtures, speeches = zip(*(_sequence(snr, seed) for seed, (snr, _) in enumerate(cases)))
        weights = train.speech_weight_by_snr(torch.from_numpy(np.concatenate(mixtures)),
                                             torch.from_numpy(np.concatenate(speeches)), 4.0, 1.5)
        self.assertEqual(tuple(weights.shape), (len(cases), 1, 1))
        for (snr, expected), got in zip(cases, weights.flatten().tolist()):
            self.assertAlmostEqual(got, expected, delta=0.05, msg=f"at {snr} dB")

    def test_noise_only_sequence_takes_the_low_weight(self):
        mixture, _ = _sequence(0.0, 9)
        weight = train.speech_weight_by_snr(torch.from_numpy(mixture), torch.zeros_like(torch.from_numpy(mixture)),
                                            4.0, 1.5)
        self.assertAlmostEqual(float(weight), 1.5, places=5)

    def test_lower_weight_in_noise_lowers_the_loss_of_turned_down_speech(self):
        # A gain that turns everything down by 12 dB, on a -10 dB sequence whose speech dominates some bands:
        # the eased weight counts that loss less than the flat one, and a low weight equal to the speech
        # weight changes nothing.
        mixture, speech = (torch.from_numpy(a) for a in _sequence(-10.0, 3))
        targets = torch.full((1, 200, 256), 0.9)
        logits = torch.full_like(targets, -2.0)
        weights = torch.ones(1, 200)
        _, flat = train.losses(logits, targets, weights, mixture, speech, 4.0)
        _, same = train.losses(logits, targets, weights, mixture, speech, 4.0, low_snr_speech_weight=4.0)
        _, eased = train.losses(logits, targets, weights, mixture, speech, 4.0, low_snr_speech_weight=1.5)
        self.assertAlmostEqual(float(same), float(flat), places=6)
        self.assertLess(float(eased), float(flat) * 0.9)


if __name__ == "__main__":
    unittest.main()
