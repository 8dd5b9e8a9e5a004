"""Times the trainer's own step (forward, both losses, backward, clipping, Adam) and prints sequences per
second, so that a change to the training path can be judged by one figure.

    /usr/bin/python3 training/step_speed.py [--threads 6] [--precision bf16] [--batch 16] [--steps 20]

The batches are random spectra of the training shapes: a step costs the same whatever its examples hold,
so the figure needs no data on the machine. The recipe's losses are on (output-domain weight 0.7, speech
weight 4). Run it on a quiet machine: the figure is the median of --steps steps after two warm-up steps.
"""

import argparse
import pathlib
import sys
import tempfile
import time

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import train  # noqa: E402  (sets the thread environment before torch loads)
import dataset  # noqa: E402
import features as F  # noqa: E402
import torch  # noqa: E402


def random_batch(rng, size, frames):
    mixture = np.abs(rng.standard_normal((size, frames, F.MASK_BINS))).astype(np.float32)
    speech = (mixture * rng.uniform(0, 1, mixture.shape)).astype(np.float32)
    return dataset.Example(features=F.band_features(mixture).astype(np.float32),
                           targets=rng.uniform(0, 1, (size, frames, F.NUM_BANDS)).astype(np.float32),
                           weights=np.ones((size, frames), np.float32), rate=[48000] * size,
                           mixture=mixture, speech=speech)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--threads", type=int, default=6)
    ap.add_argument("--precision", choices=("bf16", "fp32"), default="bf16")
    ap.add_argument("--batch", type=int, default=16)
    ap.add_argument("--frames", type=int, default=200)
    ap.add_argument("--steps", type=int, default=20)
    opts = ap.parse_args()
    torch.set_num_threads(opts.threads)
    rng = np.random.default_rng(0)
    batches = [random_batch(rng, opts.batch, opts.frames) for _ in range(2)]
    with tempfile.TemporaryDirectory() as scratch:
        args = train.parse_args(["--run", "speed", "--precision", opts.precision, "--batch", str(opts.batch),
                                 "--output-weight", "0.7", "--speech-weight", "4"])
        trainer = train.Trainer(args, root=scratch)
        times = []
        for i in range(opts.steps + 2):
            start = time.perf_counter()
            trainer.train_step(batches[i % 2])
            times.append(time.perf_counter() - start)
    step = float(np.median(times[2:]))
    print(f"{opts.precision}, {opts.threads} threads, batch {opts.batch} x {opts.frames} frames: "
          f"{step:.3f} s a step (median of {opts.steps}), {opts.batch / step:.1f} sequences/s")


if __name__ == "__main__":
    main()
