"""The speech weight of the output-domain loss eases with the sequence's SNR as its flag says; every start
of a run draws an example stream of its own; reviving dead front-end channels keeps the network's function.

    /usr/bin/python3 -m unittest training/test_train.py
"""

import pathlib
import sys
import tempfile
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


class ExampleStreams(unittest.TestCase):
    def first_draws(self, trainer):
        return [np.random.default_rng(seed).random() for seed in train.worker_seeds(trainer.stream_seed, 2)]

    def test_runs_from_one_checkpoint_and_a_resumed_run_draw_streams_of_their_own(self):
        with tempfile.TemporaryDirectory() as root:
            start = train.Trainer(train.parse_args(["--run", "start"]), root=root)
            start.save_last()
            a = train.Trainer(train.parse_args(["--run", "a", "--init-from", "start"]), root=root)
            b = train.Trainer(train.parse_args(["--run", "b", "--init-from", "start"]), root=root)
            a.step = 7
            a.save_last()
            resumed = train.Trainer(train.parse_args(["--run", "a"]), root=root)
            draws = [self.first_draws(t) for t in (start, a, b, resumed)]
            everything = [d for pair in draws for d in pair]
            self.assertEqual(len(set(everything)), len(everything))  # no two workers of any start alike
            self.assertEqual(resumed.streams, [(0, a.stream_seed), (7, resumed.stream_seed)])
            logged = (pathlib.Path(root) / "runs" / "a" / "streams.tsv").read_text().splitlines()[1:]
            self.assertEqual([int(line.split("\t")[1]) for line in logged], [a.stream_seed, resumed.stream_seed])

    def test_a_given_seed_repeats_its_stream(self):
        with tempfile.TemporaryDirectory() as root:
            one = train.Trainer(train.parse_args(["--run", "one", "--seed", "5"]), root=root)
            two = train.Trainer(train.parse_args(["--run", "two", "--seed", "5"]), root=root)
            self.assertEqual(self.first_draws(one), self.first_draws(two))


class DeadChannelRevival(unittest.TestCase):
    def test_revived_channels_activate_and_the_output_is_unchanged(self):
        torch.manual_seed(0)
        model = train.PelloraNet()
        killed = {"frontConv2": [1, 5, 9], "frontConv4": [0, 31], "frontConv5": [3]}
        with torch.no_grad():
            for name, channels in killed.items():
                layer = getattr(model, name)
                layer.weight[channels] = 0.0
                layer.bias[channels] = -1.0
        features = torch.rand(2, 30, 256)
        with torch.no_grad():
            before = model(features)
        revived = train.revive_dead_channels(model, features)
        for name, channels in killed.items():
            self.assertTrue(set(channels) <= set(revived[name]), name)
        with torch.no_grad():
            after = model(features)
            self.assertLess(float((after - before).abs().max()), 1e-5)
            x = features.reshape(-1, 1, 256)  # the revived channels now carry values
            for name, _, _, _, stride, relu in train.pellora_model.FRONT_END[:-1]:
                x = getattr(model, name)(train.pellora_model.front_end_padding(x, stride))
                if relu:
                    x = torch.relu(x)
                    for c in revived[name]:
                        self.assertGreater(float(x[:, c].max()), 0.0, f"{name} channel {c}")


if __name__ == "__main__":
    unittest.main()
