"""The packed corpus survives several processes packing it at once, as two training runs started together do;
processed voices keep the voice's level and, for the radio, its band; the telephone band's high-pass cuts
the low end only.

    /usr/bin/python3 -m unittest training/test_dataset.py
"""

import multiprocessing
import pathlib
import sys
import tempfile
import unittest

import numpy as np
from scipy.io import wavfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import dataset  # noqa: E402


def _pack_after(barrier, kind, split, results):
    barrier.wait()
    try:
        dataset.pack(kind, split)
        results.put("ok")
    except Exception as error:  # reported to the test, which fails on it
        results.put(repr(error))


class PackTest(unittest.TestCase):
    def test_concurrent_packers_all_succeed_and_leave_the_whole_corpus(self):
        rng = np.random.default_rng(3)
        clips = [rng.integers(-20000, 20000, 96000 + 977 * i, dtype=np.int16) for i in range(24)]
        with tempfile.TemporaryDirectory() as folder:
            data = pathlib.Path(folder)
            rows = ["kind\tsplit\tsource\tgroup\tseconds\tpath"]
            (data / "speech").mkdir()
            for i, clip in enumerate(clips):
                path = f"speech/clip{i}.wav"
                wavfile.write(data / path, dataset.STORE_RATE, clip)
                rows.append(f"speech\ttrain\tpkg\tspeaker{i % 3}\t{len(clip) / 48000:.2f}\t{path}")
            (data / "manifest.tsv").write_text("\n".join(rows) + "\n")

            saved, dataset.DATA = dataset.DATA, data
            try:
                ctx = multiprocessing.get_context("fork")
                barrier, results = ctx.Barrier(4), ctx.Queue()
                procs = [ctx.Process(target=_pack_after, args=(barrier, "speech", "train", results))
                         for _ in range(4)]
                for p in procs:
                    p.start()
                outcomes = [results.get(timeout=60) for _ in procs]
                for p in procs:
                    p.join()
                self.assertEqual(outcomes, ["ok"] * 4)

                pool = dataset.Pool("speech", "train")
                self.assertEqual(sorted(pool.groups), ["pkg/speaker0", "pkg/speaker1", "pkg/speaker2"])
                np.testing.assert_array_equal(np.asarray(pool.audio), np.concatenate(clips))
                self.assertEqual([int(n) for n in pool.table[:, 1]], [len(c) for c in clips])
                self.assertEqual(sorted(p.name for p in (data / "cache").iterdir()),
                                 ["speech-train-groups.txt", "speech-train-table.npy", "speech-train.npy"])
            finally:
                dataset.DATA = saved


class _ForcedKind:
    """A generator whose choice of effect is fixed and whose other draws are random."""

    def __init__(self, kind, seed):
        self.kind, self.rng = kind, np.random.default_rng(seed)

    def choice(self, options):
        return self.kind

    def uniform(self, low, high):
        return self.rng.uniform(low, high)


class ProcessedVoiceTest(unittest.TestCase):
    def test_each_effect_keeps_length_and_level_and_stays_finite(self):
        # a voiced buzz at 120 Hz with a syllable envelope, loud enough for the radio to saturate
        t = np.arange(2 * dataset.STORE_RATE) / dataset.STORE_RATE
        voice = (np.sign(np.sin(2 * np.pi * 120 * t)) * np.sin(np.pi * 3 * t) ** 2 * 0.5).astype(np.float32)
        for kind in ("radio", "ring", "comb"):
            for seed in range(4):
                with self.subTest(kind=kind, seed=seed):
                    out = dataset.process_voice(voice, _ForcedKind(kind, seed))
                    self.assertEqual(out.shape, voice.shape)
                    self.assertEqual(out.dtype, np.float32)
                    self.assertTrue(np.all(np.isfinite(out)))
                    self.assertAlmostEqual(dataset.rms(out) / dataset.rms(voice), 1.0, places=4)

    def test_the_radio_stays_within_its_band_when_driven_hard(self):
        # its band ends at 4.5 kHz at most; what the saturation adds above must be filtered out again
        t = np.arange(2 * dataset.STORE_RATE) / dataset.STORE_RATE
        voice = (np.sign(np.sin(2 * np.pi * 150 * t)) * 0.5).astype(np.float32)
        for seed in range(6):
            out = dataset.process_voice(voice, _ForcedKind("radio", seed))
            spectrum = np.abs(np.fft.rfft(out)) ** 2
            freqs = np.fft.rfftfreq(len(out), 1 / dataset.STORE_RATE)
            above_db = 10 * np.log10(spectrum[freqs > 9000].sum() / spectrum.sum())
            with self.subTest(seed=seed):
                self.assertLess(above_db, -30.0)


class TelephoneBandTest(unittest.TestCase):
    def test_high_pass_cuts_below_300_hz_and_keeps_the_voice_band(self):
        # (frequency in Hz, lowest and highest gain in dB)
        cases = [(0.0, -1000.0, -100.0), (100.0, -40.0, -37.0), (300.0, -3.1, -2.9), (1000.0, -0.01, 0.0),
                 (3000.0, -0.001, 0.0)]
        freqs = np.array([f for f, _, _ in cases])
        gains = 20 * np.log10(np.maximum(dataset.highpass_curve(freqs, dataset.TELEPHONE_LOW_HZ), 1e-30))
        for (f, low, high), gain in zip(cases, gains):
            self.assertTrue(low <= gain <= high, f"{gain:.3f} dB at {f} Hz")


if __name__ == "__main__":
    unittest.main()
