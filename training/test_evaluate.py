"""Checks of how the evaluation builds its items, on a small made-up data folder.

    /usr/bin/python3 -m unittest training/test_evaluate.py
"""

import os
import pathlib
import sys
import tempfile
import unittest

import numpy as np
from scipy.io import wavfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import evaluate as E  # noqa: E402
import features as F  # noqa: E402
from metrics import energy_db, si_sdr  # noqa: E402

RATES = (48000, 16000)
SNRS = (-5, 10)


def write_data_folder(root):
    """Two speech packages (one with two speaker groups) and one noise package in each split,
    plus a training row that must never be read."""
    rng = np.random.default_rng(0)
    rows = []

    def clip(kind, split, source, group, name, x):
        path = os.path.join(kind, split, source, group, name + ".wav")
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        wavfile.write(os.path.join(root, path), E.STORE_RATE, (x * 32767).astype(np.int16))
        rows.append((kind, split, source, group, "%.3f" % (len(x) / E.STORE_RATE), path))

    t = np.arange(int(1.5 * E.STORE_RATE)) / E.STORE_RATE
    for split in ("val", "test"):
        for source, group, f0 in (("alpha", "a1", 110), ("alpha", "a2", 180), ("beta", "b", 140)):
            for k in range(4):
                voiced = sum(np.sin(2 * np.pi * f0 * (1 + 0.02 * k) * h * t) / h for h in range(1, 20))
                clip("speech", split, source, group, "%s%d" % (group, k),
                     0.1 * voiced * np.hanning(len(t)))
        for k in range(3):
            clip("noise", split, "gamma", "gamma", "n%d" % k, 0.1 * rng.standard_normal(3 * E.STORE_RATE))
    clip("speech", "train", "alpha", "a3", "never", np.ones(E.STORE_RATE) * 0.5)
    with open(os.path.join(root, "manifest.tsv"), "w") as f:
        f.write("kind\tsplit\tsource\tgroup\tseconds\tpath\n")
        f.writelines("\t".join(r) + "\n" for r in rows)


class Items(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        write_data_folder(cls.tmp.name)
        cls.material = E.Material(cls.tmp.name, "test")
        cls.items = E.build_items(cls.material, RATES, SNRS, 3, seed=7)
        cls.mixtures = [it for it in cls.items if it["kind"] == "mixture"]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_only_the_split_is_read(self):
        self.assertEqual(sorted(self.material.speech), ["alpha/a1", "alpha/a2", "beta/b"])
        self.assertEqual(sorted(self.material.noise), ["gamma"])
        self.assertTrue(all("/test/" in p for paths in self.material.speech.values() for p in paths))

    def test_mixtures_are_speech_plus_noise_at_the_asked_snr(self):
        for it in self.mixtures:
            with self.subTest(rate=it["rate"], snr=it["snr"], noise=it["noise_name"]):
                clean, noise = it["clean"].astype(np.float64), it["noise"].astype(np.float64)
                np.testing.assert_allclose(it["noisy"], it["clean"] + it["noise"], atol=1e-6)
                self.assertAlmostEqual(energy_db(clean) - energy_db(noise), it["snr"], delta=0.05)
                self.assertLessEqual(np.max(np.abs(it["noisy"])), E.PEAK_LIMIT + 1e-6)
                seconds = len(it["noisy"]) / it["rate"]
                self.assertTrue(E.ITEM_SECONDS[0] - 0.01 <= seconds <= E.ITEM_SECONDS[1] + 0.01)

    def test_every_snr_and_rate_sees_every_noise_and_condition(self):
        for snr in SNRS:
            sel = [it for it in self.mixtures if it["snr"] == snr]
            self.assertEqual(len(sel), 3 * len(RATES))
            self.assertEqual({it["noise_name"] for it in sel}, {"gamma", "babble", "mains hum"})
            self.assertEqual({it["condition"] for it in sel}, set(E.CONDITIONS))
        for rate in RATES:
            self.assertEqual(len([it for it in self.mixtures if it["rate"] == rate]), 3 * len(SNRS))

    def test_packages_share_the_mixtures_alike(self):
        sources = [it["speech"].split("/")[0] for it in self.mixtures]
        self.assertEqual(sources.count("alpha"), sources.count("beta"))

    def test_speech_alone_for_each_group_and_noise_alone_for_each_noise(self):
        alone = {(it["speech"], it["rate"]) for it in self.items if it["kind"] == "speech alone"}
        noise = {(it["noise_name"], it["rate"]) for it in self.items if it["kind"] == "noise alone"}
        self.assertEqual(alone, {(g, r) for g in self.material.speech for r in RATES})
        self.assertEqual(noise, {(n, r) for n in ("gamma", "babble", "mains hum") for r in RATES})

    def test_the_same_seed_gives_the_same_items(self):
        again = E.build_items(self.material, RATES, SNRS, 3, seed=7)
        other = E.build_items(self.material, RATES, SNRS, 3, seed=8)
        self.assertTrue(all(np.array_equal(a["noisy"], b["noisy"]) for a, b in zip(self.items, again)))
        self.assertFalse(all(len(a["noisy"]) == len(b["noisy"]) and np.array_equal(a["noisy"], b["noisy"])
                             for a, b in zip(self.items, other)))


class RoomAndHum(unittest.TestCase):
    def test_room_response_decays_at_its_rt60(self):
        h, rt60 = E.room_response(np.random.default_rng(1))
        self.assertTrue(E.RT60_S[0] <= rt60 <= E.RT60_S[1])
        energy = np.cumsum(h[::-1] ** 2)[::-1]  # Schroeder's backward integral
        decay = 10 * np.log10(energy / energy[0])
        tail = slice(int(0.01 * E.STORE_RATE), int(0.5 * rt60 * E.STORE_RATE))
        slope = np.polyfit(np.arange(len(h))[tail] / E.STORE_RATE, decay[tail], 1)[0]
        self.assertAlmostEqual(-60.0 / slope, rt60, delta=0.15 * rt60)

    def test_mains_hum_sits_on_50_or_60_hz_harmonics(self):
        x = E.mains_hum(np.random.default_rng(2), 2 * E.STORE_RATE)
        spectrum = np.abs(np.fft.rfft(x))
        peak = np.argmax(spectrum) * E.STORE_RATE / len(x)
        self.assertTrue(any(abs(peak - f0 * k) < 1.0 for f0 in (50, 60) for k in (1, 2, 3)))


def tone_bursts(rng, n):
    """Speech-like material at STORE_RATE: harmonic bursts of 60-250 ms at changing pitch with short
    gaps, so that each band's speech-to-noise ratio changes from one frame to the next."""
    t = np.arange(n) / E.STORE_RATE
    x = np.zeros(n)
    pos = int(0.3 * E.STORE_RATE)
    while pos < n:
        length = int(rng.uniform(0.06, 0.25) * E.STORE_RATE)
        seg = slice(pos, min(n, pos + length))
        f0 = rng.uniform(100, 250)
        tone = sum(np.sin(2 * np.pi * f0 * h * t[seg] + rng.uniform(0, 6.3)) / h for h in range(1, int(4000 / f0)))
        x[seg] += tone * np.hanning(length)[: seg.stop - seg.start]
        pos += length + int(rng.uniform(0.05, 0.2) * E.STORE_RATE)
    return x


def frames_later(p, k):
    """Each row of p moved k frames later (earlier for k < 0), the end rows repeated."""
    if k > 0:
        return np.concatenate([np.repeat(p[:1], k, axis=0), p[:-k]])
    return np.concatenate([p[-k:], np.repeat(p[-1:], -k, axis=0)])


class Oracle(unittest.TestCase):
    def test_true_ratios_clean_a_mixture_best_where_they_belong(self):
        # One frame off either way, a wrong ratio (speech over the mixture, the mixture over the
        # noise) or the plug-in's three-frame delay left out each cost SI-SDR or speech level here.
        n = 3 * E.STORE_RATE
        for seed, (rate, snr) in enumerate(((16000, 0), (16000, 10), (48000, 0))):
            with self.subTest(rate=rate, snr=snr):
                rng = np.random.default_rng(seed)
                item = E.make_item("mixture", rate, tone_bursts(rng, n), rng.standard_normal(n), -30.0, snr)
                clean, noisy = item["clean"].astype(np.float64), item["noisy"].astype(np.float64)
                y = E.oracle(item)
                improvement = si_sdr(y, clean) - si_sdr(noisy, clean)
                self.assertGreater(improvement, 10.0)
                truth = F.true_probabilities(item["clean"], item["noise"], rate)
                for k in (-1, 1):
                    off = F.apply_plugin_gate(item["noisy"], rate, lambda _: frames_later(truth, k))
                    self.assertGreater(si_sdr(y, clean) - si_sdr(off, clean), 1.0, "shifted by %+d" % k)
                speech_change, _ = E.gain_split(noisy, y, clean, item["noise"].astype(np.float64), rate)
                self.assertGreater(speech_change, -1.0)

    def test_speech_alone_passes_and_noise_alone_falls_to_the_floor(self):
        rng = np.random.default_rng(5)
        n = 3 * E.STORE_RATE
        speech = E.make_item("speech alone", 16000, tone_bursts(rng, n), None, -30.0)
        y = E.oracle(speech)
        self.assertGreater(si_sdr(y, speech["clean"]), 40.0)
        self.assertAlmostEqual(energy_db(y), energy_db(speech["clean"]), delta=0.5)
        noise = E.make_item("noise alone", 16000, None, rng.standard_normal(n), -30.0)
        floor = F.DEFAULT_REDUCTION_DB
        self.assertGreater(energy_db(noise["noise"]) - energy_db(E.oracle(noise)), floor - 0.5)


if __name__ == "__main__":
    unittest.main()
