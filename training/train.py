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

    def loss(self, model):
        with torch.no_grad():
            total, norm = 0.0, 0.0
            for i in range(0, len(self.features), 16):
                logits = fast_front_end.forward(model, self.features[i:i + 16])
                l = TF.binary_cross_entropy_with_logits(logits, self.targets[i:i + 16], reduction="none").mean(-1)
                w = self.weights[i:i + 16]
                total += float((l * w).sum())
                norm += float(w.sum())
        return total / max(norm, 1.0)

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
    last = ckpt_dir / "last.pt"
    if last.exists():
        state = torch.load(last, map_location="cpu")
        model.load_state_dict(state["model"])
        opt.load_state_dict(state["optimizer"])
        step, best, elapsed_before = state["step"], state["best"], state.get("elapsed", 0.0)
        print(f"resumed from step {step} (best validation loss {best:.5f})", flush=True)

    def lr_at(s, elapsed):
        """Warm-up, then a cosine decay over whichever comes first: --max-steps or --schedule-minutes
        of training time (the time counts across resumed runs)."""
        warm = args.warmup
        if s < warm:
            return args.lr * (s + 1) / warm
        frac = (s - warm) / max(1, args.max_steps - warm)
        if args.schedule_minutes:
            frac = max(frac, elapsed / (args.schedule_minutes * 60))
        frac = min(1.0, frac)
        return args.lr * (0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * frac)))

    # the validation set is built before the workers start, so that they don't compete with it
    t0 = time.time()
    val = Validation(args.val_frames, count=args.val_count)
    print(f"validation set ready in {time.time() - t0:.1f} s", flush=True)
    queue, procs = start_workers(args.workers, args.frames, args.batch, args.seed + step)

    log_path = run_dir / "log.tsv"
    if not log_path.exists():
        log_path.write_text("step\tseconds\ttrain_loss\tval_loss\tval_sisdr_gain_0db\tval_clean_sisdr\tval_noise_reduction_db\n")
    start = time.time()
    losses, wait_time = [], 0.0
    try:
        while step < args.max_steps:
            if args.minutes and (time.time() - start) > args.minutes * 60:
                print("time limit reached", flush=True)
                break
            tw = time.time()
            feats, targets, weights, _ = queue.get()
            wait_time += time.time() - tw
            feats, targets, weights = map(torch.from_numpy, (feats, targets, weights))
            lr = lr_at(step, elapsed_before + time.time() - start)
            for g in opt.param_groups:
                g["lr"] = lr
            model.train()
            logits = fast_front_end.forward(model, feats)
            l = TF.binary_cross_entropy_with_logits(logits, targets, reduction="none").mean(-1)
            loss = (l * weights).sum() / weights.sum().clamp(min=1.0)
            opt.zero_grad(set_to_none=True)
            loss.backward()
            torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
            opt.step()
            step += 1
            losses.append(float(loss))

            if step % 10 == 0:
                el = time.time() - start
                print(f"step {step} loss {np.mean(losses[-10:]):.5f} lr {lr:.2e} "
                      f"{el / max(1, len(losses)):.3f} s/step (waiting {wait_time / max(1, len(losses)):.3f})",
                      flush=True)
            do_val = step % args.val_every == 0
            do_quality = step % args.quality_every == 0
            if do_val or do_quality:
                model.eval()
                vl = val.loss(model)
                q = val.quality(model) if do_quality else (float("nan"),) * 3
                tl = float(np.mean(losses[-args.val_every:]))
                with open(log_path, "a") as f:
                    f.write(f"{step}\t{elapsed_before + time.time() - start:.0f}\t{tl:.5f}\t{vl:.5f}\t"
                            f"{q[0]:.2f}\t{q[1]:.2f}\t{q[2]:.2f}\n")
                print(f"VAL step {step} train {tl:.5f} val {vl:.5f} quality {q}", flush=True)
                if vl < best:
                    best = vl
                    torch.save({"model": model.state_dict(), "step": step, "val_loss": vl}, ckpt_dir / "best.pt")
            if step % args.ckpt_every == 0 or do_val:
                tmp = ckpt_dir / "last.tmp"
                torch.save({"model": model.state_dict(), "optimizer": opt.state_dict(), "step": step,
                            "best": best, "elapsed": elapsed_before + time.time() - start}, tmp)
                tmp.rename(last)
    except KeyboardInterrupt as stop:
        print(f"stopped by {stop}", flush=True)
    finally:
        tmp = ckpt_dir / "last.tmp"
        torch.save({"model": model.state_dict(), "optimizer": opt.state_dict(), "step": step,
                    "best": best, "elapsed": elapsed_before + time.time() - start}, tmp)
        tmp.rename(last)
        for p in procs:
            p.terminate()
    print(f"stopped at step {step}; best validation loss {best:.5f}", flush=True)


if __name__ == "__main__":
    main()
