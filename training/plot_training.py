"""Plots a training log: training and validation loss, and the validation quality over training.

    /usr/bin/python3 training/plot_training.py [--run stretch [...]] [--out training/training_curves.png]

Several runs are drawn as one history in step order (a run that resumed another's checkpoint continues
its steps). Runs trained with the output-domain loss log its validation value too; their training
loss is the mixed objective, drawn as its own line. The last panel sets the validation objective against the
sequences seen (steps x `--batch`, on a log axis, so each doubling of the training takes the same width), with the
training objective beside it and a dotted line wherever the run resumed with a fresh example stream. The training
objective is taken on the run's own example mix (telephone band, extra babble and hum), so only its trend compares
with the validation's, not its level: `score_checkpoints.py --split` sets both on examples of one kind.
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


def resumptions(runs):
    """The steps at which the runs resumed, each with a fresh example stream (none for runs logged before)."""
    steps = set()
    for run in runs:
        path = HERE / "runs" / run / "streams.tsv"
        if path.exists():
            table = np.atleast_1d(np.genfromtxt(path, delimiter="\t", names=True, dtype=None, encoding="utf-8"))
            steps.update(int(s) for s in table["step"] if s > 0)
    return sorted(steps)


def smoothed(steps, values, width):
    """Means of `values` over windows of `width` steps, at each window's last step; windows with no value are
    left out."""
    keep = ~np.isnan(values)
    steps, values = steps[keep], values[keep]
    edges = np.arange(0, steps.max() + width, width)
    index = np.digitize(steps, edges)
    at = [steps[index == i].max() for i in np.unique(index)]
    return np.array(at), np.array([values[index == i].mean() for i in np.unique(index)])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--run", nargs="+", default=["stretch"])
    ap.add_argument("--out", default=str(HERE / "training_curves.png"))
    ap.add_argument("--batch", type=int, default=16, help="sequences a step (default 16)")
    ap.add_argument("--window", type=int, default=1000, help="steps a point of the last panel averages")
    args = ap.parse_args()
    log = read_runs(args.run)
    minutes = log["seconds"] / 60
    mixed = ~np.isnan(log["val_output_loss"])

    fig, (a, b, c) = plt.subplots(1, 3, figsize=(18, 4.5))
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

    later = log["step"] > 0  # a log axis has no place for the start
    for name, label in (("val_loss", "validation objective"), ("train_loss", "training objective (its examples)")):
        at, mean = smoothed(log["step"][later], log[name][later], args.window)
        c.plot(at * args.batch, mean, "o-", markersize=3, label="%s, mean of %d steps" % (label, args.window))
    for step in resumptions(args.run):
        c.axvline(step * args.batch, color="grey", linestyle=":", linewidth=1)
    c.set_xscale("log")
    c.set_xlabel("sequences seen (dotted: resumed with a fresh example stream)")
    c.set_ylabel("objective")
    c.set_title("Validation against sequences seen")
    c.grid(alpha=0.3, which="both")
    c.legend()
    fig.tight_layout()
    fig.savefig(args.out, dpi=110)
    print(f"wrote {args.out}")


if __name__ == "__main__":
    main()
