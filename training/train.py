"""Trains the gain network (the PyTorch twin in pellora_model.py) on CPU, resumably.

    /usr/bin/python3 training/train.py --run runs/main [--minutes 60] [--max-steps 8000]

Batches come from worker processes (dataset.ExampleMaker); torch uses --threads threads (OpenBLAS).
Every --ckpt-every steps the model, the optimiser and the step go to checkpoints/<run>/last.pt, and
the model with the lowest validation loss to checkpoints/<run>/best.pt; a new start with the same
--run resumes from last.pt. The log (tab-separated) is runs/<run>/log.tsv:
    step, seconds, train loss (mean since the last row), validation loss, validation quality figures.
Validation: a fixed set of sequences from validation speakers and validation noise files; the
quality figures run the plug-in's gate (features.apply_plugin_gate, default settings) on noisy
validation clips at 0 dB SNR (SI-SDR improvement), on clean speech (SI-SDR out vs in) and on noise
alone (level reduction).
"""

import os

os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")
# OpenBLAS's own threads spin while they wait; beside torch's OpenMP threads on a shared machine that
# made a step 10-20 times slower (measured: 8.7 s against 0.5 s for 6 x 128 frames). One BLAS thread.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import argparse
import math
import multiprocessing as mp
import pathlib
import signal
import sys
import time

import numpy as np
import torch
import torch.nn.functional as TF

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import dataset  # noqa: E402
import features as F  # noqa: E402
from metrics import si_sdr  # noqa: E402
import fast_front_end  # noqa: E402
from pellora_model import PelloraNet  # noqa: E402


# ---------------------------------------------------------------- batch workers

def worker(split, frames, batch, seed, queue):
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    os.environ["OPENBLAS_NUM_THREADS"] = "1"
    torch.set_num_threads(1)
    maker = dataset.ExampleMaker(split, frames=frames, seed=seed)
    while True:
        queue.put(maker.batch(batch))


def start_workers(count, frames, batch, seed):
    ctx = mp.get_context("fork")
    queue = ctx.Queue(maxsize=6)
    procs = []
    for i in range(count):
        p = ctx.Process(target=worker, args=("train", frames, batch, seed * 1000 + i, queue), daemon=True)
        p.start()
        procs.append(p)
    return queue, procs


# ---------------------------------------------------------------- validation

class Validation:
    def __init__(self, frames, count=64, seed=777):
        maker = dataset.ExampleMaker("val", frames=frames, seed=seed)
        rng = np.random.default_rng(seed)
        examples = [maker.make(rng) for _ in range(count)]
        self.features = torch.from_numpy(np.stack([e[0] for e in examples]))
        self.targets = torch.from_numpy(np.stack([e[1] for e in examples]))
        self.weights = torch.from_numpy(np.stack([e[2] for e in examples]))
        self.mixture = torch.from_numpy(np.stack([e[4] for e in examples]))
        self.speech = torch.from_numpy(np.stack([e[5] for e in examples]))
        # quality clips: speech of validation speakers with validation noise at 0 dB, 48 and 16 kHz
        self.clips = []
        for i in range(8):
            rate = (48000, 44100, 16000, 22050)[i % 4]
            samples48 = 6 * dataset.STORE_RATE
            speech = dataset.resample(dataset.speech_track(maker.speech, rng, samples48, pauses=True), rate)
            noise = dataset.resample(dataset.real_noise_track(maker.noise, rng, samples48), rate)
            n = min(len(speech), len(noise))
            speech, noise = speech[:n], noise[:n]
            level = 10 ** (rng.uniform(-35, -20) / 20)
            speech = speech / (dataset.rms(speech) + 1e-9) * level
            noise = noise / (dataset.rms(noise) + 1e-9) * level  # 0 dB SNR
            self.clips.append((rate, speech.astype(np.float32), noise.astype(np.float32)))

    def loss(self, model, output_weight):
        """(cross-entropy, output-domain loss, the objective mixing them) over the validation set."""
        with torch.no_grad():
            totals = np.zeros(2)
            for i in range(0, len(self.features), 16):
                part = slice(i, i + 16)
                logits = fast_front_end.forward(model, self.features[part])
                totals += [float(x) * len(logits) for x in
                           losses(logits, self.targets[part], self.weights[part], self.mixture[part], self.speech[part])]
        bce, out = totals / len(self.features)
        return bce, out, objective(bce, out, output_weight)

    def quality(self, model):
        def probs(feats):
            with torch.no_grad():
                return torch.sigmoid(fast_front_end.forward(model, torch.from_numpy(feats)[None]))[0].numpy()

        gain, clean, reduction = [], [], []
        for rate, speech, noise in self.clips:
            mix = speech + noise
            out = F.apply_plugin_gate(mix, rate, probs)
            gain.append(si_sdr(out, speech) - si_sdr(mix, speech))
            out_clean = F.apply_plugin_gate(speech, rate, probs)
            clean.append(si_sdr(out_clean, speech))
            out_noise = F.apply_plugin_gate(noise, rate, probs)
            reduction.append(10 * np.log10(np.mean(noise.astype(np.float64) ** 2) /
                                           (np.mean(out_noise.astype(np.float64) ** 2) + 1e-30)))
        return float(np.mean(gain)), float(np.mean(clean)), float(np.mean(reduction))


# ---------------------------------------------------------------- losses

COMPRESSION = 0.5


def cross_entropy(logits, targets, weights):
    """Binary cross-entropy against the ratio targets, a mean over bands, weighted over frames."""
    per_frame = TF.binary_cross_entropy_with_logits(logits, targets, reduction="none").mean(-1)
    return (per_frame * weights).sum() / weights.sum().clamp(min=1.0)


def losses(logits, targets, weights, mixture, speech):
    """Cross-entropy against the ratio targets, and the output-domain loss: the squared difference
    between the compressed magnitudes (|.|^0.5) of the mixture scaled by the plug-in's default gain and
    of the speech, per sequence relative to the mixture's mean compressed power, so that every level
    counts alike. The cross-entropy asks for the ratio; the output-domain loss asks for what the
    gain does with it, which is what a listener hears when the network is unsure."""
    bce = cross_entropy(logits, targets, weights)
    norm = weights.sum().clamp(min=1.0)
    gain = F.torch_default_gain(logits)[..., 3:]
    y, s = mixture[..., 3:], speech[..., 3:]
    scale = (y.pow(2).mean(dim=(1, 2), keepdim=True)).sqrt() + 1e-20
    eps = 1e-6
    out = ((gain * y / scale + eps).pow(COMPRESSION) - (s / scale + eps).pow(COMPRESSION)).pow(2).mean(-1)
    level = (y / scale + eps).pow(2 * COMPRESSION).mean(dim=(1, 2), keepdim=True).squeeze(-1)
    out = ((out / level) * weights).sum() / norm
    return bce, out


def objective(bce, out, output_weight):
    return (1.0 - output_weight) * bce + output_weight * out


# ---------------------------------------------------------------- training

def _stop(signum, frame):
    raise KeyboardInterrupt(f"signal {signum}")


def main():
    signal.signal(signal.SIGTERM, _stop)  # a plain kill still saves last.pt and stops the workers
    ap = argparse.ArgumentParser()
    ap.add_argument("--run", default="main")
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--workers", type=int, default=2)
    ap.add_argument("--batch", type=int, default=8)
    ap.add_argument("--frames", type=int, default=200)
    ap.add_argument("--lr", type=float, default=1e-3)
    ap.add_argument("--max-steps", type=int, default=8000)
    ap.add_argument("--minutes", type=float, default=0, help="stop after this wall time (0: no limit)")
    ap.add_argument("--val-every", type=int, default=100)
    ap.add_argument("--quality-every", type=int, default=200)
    ap.add_argument("--ckpt-every", type=int, default=100)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--val-count", type=int, default=48)
    ap.add_argument("--val-frames", type=int, default=200)
    ap.add_argument("--warmup", type=int, default=30, help="steps of linear learning-rate warm-up")
    ap.add_argument("--schedule-minutes", type=float, default=0,
                    help="planned training time: the learning rate decays over it (0: over --max-steps)")
    ap.add_argument("--output-weight", type=float, default=0.0,
                    help="share of the output-domain loss in the objective (0: cross-entropy only)")
    ap.add_argument("--init-from", metavar="RUN",
                    help="a new run starts from this run's last checkpoint (with a schedule of its own)")
    ap.add_argument("--restart-schedule", action="store_true",
                    help="on resuming, start a new warm-up and decay from the resumed step (a warm restart)")
    args = ap.parse_args()

    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    ckpt_dir = HERE / "checkpoints" / args.run
    run_dir = HERE / "runs" / args.run
    ckpt_dir.mkdir(parents=True, exist_ok=True)
    run_dir.mkdir(parents=True, exist_ok=True)

    model = PelloraNet()
    print(f"fast front end matches the twin to {fast_front_end.check_against_twin(model):.1e}", flush=True)
    opt = torch.optim.Adam(model.parameters(), lr=args.lr)
    step, best, elapsed_before = 0, float("inf"), 0.0
    # where the current learning-rate schedule began (step, training seconds): moved by a warm restart
    origin = (0, 0.0)
    last = ckpt_dir / "last.pt"
    start_from = last if last.exists() else None
    if start_from is None and args.init_from:
        # a new run that continues another's checkpoint starts its own schedule there
        start_from = HERE / "checkpoints" / args.init_from / "last.pt"
        args.restart_schedule = True
    if start_from is not None:
        state = torch.load(start_from, map_location="cpu")
        model.load_state_dict(state["model"])
        opt.load_state_dict(state["optimizer"])
        step, best, elapsed_before = state["step"], state["best"], state.get("elapsed", 0.0)
        origin = tuple(state.get("schedule_origin", origin))
        if args.restart_schedule:
            origin = (step, elapsed_before)
        print(f"resumed from step {step} (best validation loss {best:.5f}); schedule from step {origin[0]}",
              flush=True)

    def lr_at(s, elapsed):
        """Warm-up, then a cosine decay over whichever comes first: --max-steps or --schedule-minutes
        of training time (the time counts across resumed runs)."""
        s, elapsed = s - origin[0], elapsed - origin[1]
        warm = args.warmup
        if s < warm:
            return args.lr * (s + 1) / warm
        frac = (s - warm) / max(1, args.max_steps - origin[0] - warm)
        if args.schedule_minutes:
            frac = max(frac, elapsed / (args.schedule_minutes * 60))
        frac = min(1.0, frac)
        return args.lr * (0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * frac)))

    # the validation set is built before the workers start, so that they don't compete with it
    t0 = time.time()
    val = Validation(args.val_frames, count=args.val_count)
    print(f"validation set ready in {time.time() - t0:.1f} s", flush=True)
    queue, procs = start_workers(args.workers, args.frames, args.batch, args.seed + step)

    def save_last():
        # written aside and renamed, so that a kill mid-write leaves the previous last.pt whole
        tmp = ckpt_dir / "last.tmp"
        torch.save({"model": model.state_dict(), "optimizer": opt.state_dict(), "step": step, "best": best,
                    "elapsed": elapsed_before + time.time() - start, "schedule_origin": origin}, tmp)
        tmp.rename(last)

    log_path = run_dir / "log.tsv"
    if not log_path.exists():
        log_path.write_text("step\tseconds\ttrain_loss\tval_loss\tval_sisdr_gain_0db\tval_clean_sisdr\t"
                            "val_noise_reduction_db\tval_cross_entropy\tval_output_loss\n")
    start = time.time()
    step_losses, wait_time = [], 0.0
    try:
        while step < args.max_steps:
            if args.minutes and (time.time() - start) > args.minutes * 60:
                print("time limit reached", flush=True)
                break
            if args.schedule_minutes and elapsed_before + time.time() - start - origin[1] > args.schedule_minutes * 60:
                print("learning-rate schedule complete", flush=True)
                break
            tw = time.time()
            feats, targets, weights, _, mixture, speech = queue.get()
            wait_time += time.time() - tw
            feats, targets, weights, mixture, speech = map(torch.from_numpy, (feats, targets, weights, mixture, speech))
            lr = lr_at(step, elapsed_before + time.time() - start)
            for g in opt.param_groups:
                g["lr"] = lr
            model.train()
            logits = fast_front_end.forward(model, feats)
            if args.output_weight > 0:
                loss = objective(*losses(logits, targets, weights, mixture, speech), args.output_weight)
            else:  # the output-domain loss's gain pipeline costs time; skip it when it has no weight
                loss = cross_entropy(logits, targets, weights)
            opt.zero_grad(set_to_none=True)
            loss.backward()
            torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
            opt.step()
            step += 1
            step_losses.append(float(loss))

            if step % 10 == 0:
                el = time.time() - start
                print(f"step {step} loss {np.mean(step_losses[-10:]):.5f} lr {lr:.2e} "
                      f"{el / max(1, len(step_losses)):.3f} s/step "
                      f"(waiting {wait_time / max(1, len(step_losses)):.3f})",
                      flush=True)
            do_val = step % args.val_every == 0
            do_quality = step % args.quality_every == 0
            if do_val or do_quality:
                model.eval()
                val_bce, val_out, vl = val.loss(model, args.output_weight)
                q = val.quality(model) if do_quality else (float("nan"),) * 3
                tl = float(np.mean(step_losses[-args.val_every:]))
                with open(log_path, "a") as f:
                    f.write(f"{step}\t{elapsed_before + time.time() - start:.0f}\t{tl:.5f}\t{vl:.5f}\t"
                            f"{q[0]:.2f}\t{q[1]:.2f}\t{q[2]:.2f}\t{val_bce:.5f}\t{val_out:.5f}\n")
                print(f"VAL step {step} train {tl:.5f} val {vl:.5f} (cross-entropy {val_bce:.5f}, "
                      f"output {val_out:.5f}) quality {q}", flush=True)
                if vl < best:
                    best = vl
                    torch.save({"model": model.state_dict(), "step": step, "val_loss": vl}, ckpt_dir / "best.pt")
            if step % args.ckpt_every == 0 or do_val:
                save_last()
    except KeyboardInterrupt as stop:
        print(f"stopped by {stop}", flush=True)
    finally:
        save_last()
        for p in procs:
            p.terminate()
    print(f"stopped at step {step}; best validation loss {best:.5f}", flush=True)


if __name__ == "__main__":
    main()
