"""Checks of the training features and mask mapping against the plug-in's fixed numbers.

    /usr/bin/python3 -m unittest training/test_features.py
"""

import pathlib
import sys
import unittest

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import features as F  # noqa: E402


class BandLayout(unittest.TestCase):
    def test_bins_are_grouped_in_singles_pairs_and_fours(self):
        self.assertEqual(list(F.BAND_OF_BIN[:3]), [0, 1, 2])
        self.assertEqual(list(F.BAND_OF_BIN[208:214]), [208, 209, 210, 210, 211, 211])
        self.assertEqual(list(F.BAND_OF_BIN[268:276]), [239, 239, 240, 240, 240, 240, 241, 241])
        self.assertEqual(F.BAND_OF_BIN[333], 255)
        self.assertEqual(F.BAND_WIDTH.sum(), 334)

    def test_feature_of_band_mean_one_is_one_and_of_silence_zero(self):
        mags = np.zeros(334, np.float32)
        mags[270:274] = [0.5, 1.5, 1.0, 1.0]  # mean 1 in band 240
        f = F.band_features(mags)
        self.assertAlmostEqual(float(f[240]), 1.0, places=6)
        self.assertEqual(float(f[0]), 0.0)
        self.assertAlmostEqual(float(F.band_features(np.full(334, np.exp(-7.0), np.float32))[5]), 0.5, places=5)


class Analysis(unittest.TestCase):
    def test_window_is_square_root_periodic_hann_and_sine_reads_its_amplitude(self):
        for n in (1024, 2048, 4096):
            w, scale = F.window_and_scale(n)
            self.assertEqual(float(w[0]), 0.0)
            self.assertAlmostEqual(float(w[n // 2]), 1.0, places=6)
            # overlap-add of the squared window at hop n/2 is 1
            np.testing.assert_allclose(w[: n // 2] ** 2 + w[n // 2:] ** 2, 1.0, atol=1e-6)
            self.assertAlmostEqual(float(scale), 2.0 / float(w.astype(np.float64).sum()), places=6)
            x = 0.25 * np.cos(2 * np.pi * 40 * np.arange(4 * n) / n)
            spec = F.stft(x, n)
            self.assertAlmostEqual(float(np.abs(spec[3, 40])), 0.25, places=3)

    def test_first_frame_holds_half_a_frame_of_prefed_zeros(self):
        n = 1024
        x = np.zeros(4 * n, np.float32)
        x[n // 2] = 1.0  # first sample of the second hop: outside frame 1, inside frame 2
        spec = F.stft(x, n)
        self.assertEqual(float(np.abs(spec[0]).max()), 0.0)
        self.assertGreater(float(np.abs(spec[1]).max()), 0.0)

    def test_fft_size_follows_the_sample_rate(self):
        self.assertEqual([F.fft_size_for_rate(r) for r in (8000, 16000, 32000, 44100, 48000, 88200, 96000, 176400, 192000)],
                         [1024, 1024, 1024, 2048, 2048, 4096, 4096, 2048, 8192])


class MaskMapping(unittest.TestCase):
    def test_gain_rule_matches_the_table_points(self):
        g = F.snr_db_to_gain(np.array([0.0, -60.0, -20.0, 20.0, 40.0]))
        np.testing.assert_allclose(g, [0.55797, 0.00074931, 0.074560, 0.99010, 0.99990], rtol=2e-4)

    def test_half_probability_reads_minus_five_db_and_low_bins_are_zero(self):
        self.assertAlmostEqual(float(F.output_to_db(0.5)), -5.0)
        mask = F.mask_from_output(np.full(256, 0.5))
        self.assertEqual(list(mask[:3]), [0.0, 0.0, 0.0])
        self.assertAlmostEqual(float(mask[3]), float(F.snr_db_to_gain(-5.0)), places=4)

    def test_target_inverts_the_output_mapping(self):
        for xi_db in (-20.0, -5.0, 0.0, 12.0, 30.0):
            p = F.target_probability(np.float32(10 ** (xi_db / 10)), np.float32(1.0))
            self.assertAlmostEqual(float(F.output_to_db(p)), xi_db, places=2)

    def test_default_shaping_raises_to_1_8611_and_floors_at_minus_15_db(self):
        out = F.shape_mask(np.array([0.0, 0.5, 1.0], np.float32))
        np.testing.assert_allclose(out, [0.17783, max(0.5 ** 1.8611, 0.17783), 1.0], rtol=1e-3)


class DifferentiableGain(unittest.TestCase):
    def test_training_gain_equals_the_plugin_chain_at_default_settings(self):
        try:
            import torch
        except ImportError:
            self.skipTest("python3-torch is not installed")
        logits = np.random.default_rng(4).normal(0.0, 3.0, (5, 256)).astype(np.float32)
        logits[0, :8] = [-30, -12, -4, 0, 4, 12, 30, 0.5]  # beyond both table ends and around the middle
        expected = F.shape_mask(F.mask_from_output(1.0 / (1.0 + np.exp(-logits.astype(np.float64)))))
        actual = F.torch_default_gain(torch.from_numpy(logits)).numpy()
        np.testing.assert_allclose(actual[:, 3:], expected[:, 3:], rtol=2e-4, atol=1e-6)


class Gate(unittest.TestCase):
    def test_mask_of_ones_passes_the_band_below_bin_334_unchanged(self):
        rate = 16000
        x = (0.1 * np.sin(2 * np.pi * 440 * np.arange(rate) / rate)).astype(np.float32)
        y = F.apply_plugin_gate(x, rate, lambda f: np.ones_like(f))
        np.testing.assert_allclose(y[2048:-2048], x[2048:-2048], atol=1e-4)


if __name__ == "__main__":
    unittest.main()
