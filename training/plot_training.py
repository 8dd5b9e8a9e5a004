"""Plots a training log: training and validation loss, and the validation quality over training.

    /usr/bin/python3 training/plot_training.py [--run main] [--out training/training_curves.png]
"""

import argparse
import pathlib

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--run", default="main")
    ap.add_argument("--out", default=str(HERE / "training_curves.png"))
    args = ap.parse_args()
    log = np.genfromtxt(HERE / "runs" / args.run / "log.tsv", delimiter="\t", names=True)
    log = np.atleast_1d(log)
    minutes = log["seconds"] / 60

    fig, (a, b) = plt.subplots(1, 2, figsize=(12, 4.5))
    a.plot(log["step"], log["train_loss"], label="training loss")
    a.plot(log["step"], log["val_loss"], label="validation loss")
    a.set_xlabel("training step")
    a.set_ylabel("binary cross-entropy")
    a.set_title("Loss")
    a.grid(alpha=0.3)
    a.legend()
    top = a.secondary_xaxis("top", functions=(lambda s: np.interp(s, log["step"], minutes),
                                              lambda m: np.interp(m, minutes, log["step"])))
    top.set_xlabel("minutes")

    q = ~np.isnan(log["val_sisdr_gain_0db"])
    b.plot(log["step"][q], log["val_sisdr_gain_0db"][q], "o-", label="SI-SDR gain, noisy speech at 0 dB")
    b.plot(log["step"][q], log["val_noise_reduction_db"][q], "s-", label="level reduction, noise alone")
    b.plot(log["step"][q], log["val_clean_sisdr"][q], "^-", label="SI-SDR out vs in, clean speech")
    b.set_xlabel("step")
    b.set_ylabel("dB")
    b.set_title("Validation quality (plug-in gate at default settings)")
    b.grid(alpha=0.3)
    b.legend()
    fig.tight_layout()
    fig.savefig(args.out, dpi=110)
    print(f"wrote {args.out}")


if __name__ == "__main__":
    main()
