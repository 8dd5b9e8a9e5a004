"""Plots a training log: training and validation loss, and the validation quality over training.

    /usr/bin/python3 training/plot_training.py [--run stretch [...]] [--out training/training_curves.png]

Several runs are drawn as one history in step order (a run that resumed another's checkpoint continues
its steps). Runs trained with the output-domain loss log its validation value too; their training
loss is the mixed objective, drawn as its own line.
"""

import argparse
import pathlib

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent


COLUMNS = ("step", "seconds", "train_loss", "val_loss", "val_cross_entropy", "val_output_loss",
           "sisdr_gain_p0db", "speech_change_p0db", "noise_reduction_p0db", "clean_sisdr")


def read_runs(runs):
    """The runs' logs as one record array in step order; a later run's rows win where steps overlap.
    A run trained with cross-entropy alone has a validation loss that is the cross-entropy."""
    rows = {}
    for run in runs:
        log = np.atleast_1d(np.genfromtxt(HERE / "runs" / run / "log.tsv", delimiter="\t", names=True))
        for row in log:
            values = {name: float(row[name]) if name in log.dtype.names else np.nan for name in COLUMNS}
            if np.isnan(values["val_cross_entropy"]):
                values["val_cross_entropy"] = values["val_loss"]
            rows[int(values["step"])] = tuple(values[name] for name in COLUMNS)
    table = np.array([rows[s] for s in sorted(rows)], dtype=[(name, float) for name in COLUMNS])
    return table


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--run", nargs="+", default=["stretch"])
    ap.add_argument("--out", default=str(HERE / "training_curves.png"))
    args = ap.parse_args()
    log = read_runs(args.run)
    minutes = log["seconds"] / 60
    mixed = ~np.isnan(log["val_output_loss"])

    fig, (a, b) = plt.subplots(1, 2, figsize=(12, 4.5))
    if (~mixed).any():
        a.plot(log["step"][~mixed], log["train_loss"][~mixed], label="training loss (cross-entropy)")
    if mixed.any():
        a.plot(log["step"][mixed], log["train_loss"][mixed], label="training loss (mixed objective)")
    a.plot(log["step"], log["val_cross_entropy"], label="validation cross-entropy")
    if mixed.any():
        a.plot(log["step"][mixed], log["val_output_loss"][mixed], label="validation output-domain loss")
    a.set_xlabel("training step")
    a.set_ylabel("loss")
    a.set_title("Loss")
    a.grid(alpha=0.3)
    a.legend()
    top = a.secondary_xaxis("top", functions=(lambda s: np.interp(s, log["step"], minutes),
                                              lambda m: np.interp(m, minutes, log["step"])))
    top.set_xlabel("minutes")

    q = ~np.isnan(log["sisdr_gain_p0db"])
    b.plot(log["step"][q], log["sisdr_gain_p0db"][q], "o-", label="SI-SDR gain, noisy speech at 0 dB")
    b.plot(log["step"][q], log["speech_change_p0db"][q], "v-", label="speech-level change at 0 dB")
    b.plot(log["step"][q], log["noise_reduction_p0db"][q], "s-", label="noise reduction at 0 dB")
    b.plot(log["step"][q], log["clean_sisdr"][q], "^-", label="SI-SDR out vs in, clean speech")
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
