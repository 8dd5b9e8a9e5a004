"""Trains the gain network (the PyTorch twin in pellora_model.py) on CPU, resumably.

    /usr/bin/python3 training/train.py --run runs/main [--minutes 60] [--max-steps 8000]

Batches come from worker processes (dataset.ExampleMaker); torch uses --threads threads (OpenBLAS).
Every --ckpt-every steps the model, the optimiser and the step go to checkpoints/<run>/last.pt, and
the model with the lowest validation loss to checkpoints/<run>/best.pt; a new start with the same
--run resumes from last.pt. With --ema the run also keeps a moving average of the weights: validation scores
it, best.pt holds it, ema.pt is its latest state, and last.pt carries both.
The log (tab-separated) is runs/<run>/log.tsv:
    step, seconds, train loss (mean since the last row), validation loss, validation quality figures.
Validation: a fixed set of sequences from the "val" split (speech and noise packages that training
never reads), which chooses best.pt; the quality figures run the plug-in's gate
(features.apply_plugin_gate, default settings) on continuous val speech in val noise at -5, 0 and
5 dB SNR: SI-SDR improvement, and the mixture's gains applied to the speech alone (speech-level
change) and to the noise alone (noise reduction); and on clean val speech (SI-SDR out vs in).
A new run can start from the shipped weights: import_weights.py writes them as checkpoints/shipped.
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
import pellora_model  # noqa: E402
from pellora_model import PelloraNet  # noqa: E402


# ---------------------------------------------------------------- batch workers

def worker(split, frames, batch, seed, queue, mix):
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    os.environ["OPENBLAS_NUM_THREADS"] = "1"
    torch.set_num_threads(1)
    maker = dataset.ExampleMaker(split, frames=frames, seed=seed, **mix)
    while True:
        queue.put(maker.batch(batch))


def fresh_stream_seed():
    """A 63-bit seed from the operating system's entropy: each start of a run, resumed or not, draws an
    example stream of its own instead of one derived from its step, which every run from the same
    checkpoint used to share."""
    return int.from_bytes(os.urandom(8), "little") >> 1


def worker_seeds(stream_seed, count):
    """Independent generators for the workers of one stream (numpy's SeedSequence spawning keeps them
    apart however close two stream seeds are)."""
    return np.random.SeedSequence(stream_seed).spawn(count)


def start_workers(count, frames, batch, stream_seed, mix):
    """mix: the training-only shares of ExampleMaker (noise_mix, processed_voices, telephone)."""
    ctx = mp.get_context("fork")
    queue = ctx.Queue(maxsize=6)
    procs = []
    for seed in worker_seeds(stream_seed, count):
        p = ctx.Process(target=worker, args=("train", frames, batch, seed, queue, mix), daemon=True)
        p.start()
        procs.append(p)
    return queue, procs


# ---------------------------------------------------------------- validation

QUALITY_SNRS = (-5.0, 0.0, 5.0)
QUALITY_RATES = (48000, 44100, 16000, 22050)


def snr_tag(snr):
    """A column-name form of an SNR (m5db, p0db, p5db): log readers drop '+' and '-' from names."""
    return f"{'m' if snr < 0 else 'p'}{abs(snr):.0f}db"


def gate_probabilities(model):
    def probs(feats):
        with torch.no_grad():
            return model.predict(torch.from_numpy(feats)[None])[0].numpy()
    return probs


def energy_db(x):
    return 10 * np.log10(np.mean(np.asarray(x, np.float64) ** 2) + 1e-30)


class Validation:
    def __init__(self, frames, count=64, clips=12, seed=777, split="val"):
        maker = dataset.ExampleMaker(split, frames=frames, seed=seed)
        rng = np.random.default_rng(seed)
        self.examples = dataset.stack(maker.make(rng) for _ in range(count))
        self.tensors = {f: torch.from_numpy(getattr(self.examples, f))
                        for f in ("features", "targets", "weights", "mixture", "speech")}
        # quality clips: continuous val speech with val noise (real or babble of val speakers)
        self.clips = []
        for i in range(clips):
            rate = QUALITY_RATES[i % len(QUALITY_RATES)]
            samples48 = 8 * dataset.STORE_RATE
            speech = dataset.resample(dataset.speech_track(maker.speech, rng, samples48, pauses=True), rate)
            if i % 4 == 3:
                noise = dataset.babble(maker.speech, rng, samples48, -1)
            else:
                noise = dataset.real_noise_track(maker.noise, rng, samples48)
            noise = dataset.resample(noise, rate)
            n = min(len(speech), len(noise))
            level = 10 ** (rng.uniform(-35, -20) / 20)
            speech = (speech[:n] / (dataset.rms(speech[:n]) + 1e-9) * level).astype(np.float32)
            noise = (noise[:n] / (dataset.rms(noise[:n]) + 1e-9) * level).astype(np.float32)  # 0 dB
            self.clips.append((rate, speech, noise))

    def loss(self, model, output_weight, speech_weight, low_snr_speech_weight=None):
        """(cross-entropy, output-domain loss, the objective mixing them) over the validation set."""
        t = self.tensors
        with torch.no_grad():
            totals = np.zeros(2)
            for i in range(0, len(t["features"]), 16):
                part = slice(i, i + 16)
                logits = model(t["features"][part])
                totals += [float(x) * len(logits) for x in
                           losses(logits, t["targets"][part], t["weights"][part], t["mixture"][part],
                                  t["speech"][part], speech_weight,
                                  low_snr_speech_weight=low_snr_speech_weight)]
        bce, out = totals / len(t["features"])
        return bce, out, objective(bce, out, output_weight)

    def quality(self, model):
        """Per SNR in QUALITY_SNRS: (SI-SDR improvement, speech-level change, noise reduction), means
        over the clips, then the clean speech's SI-SDR out vs in."""
        probs = gate_probabilities(model)
        per_snr = []
        for snr in QUALITY_SNRS:
            gain, speech_change, reduction = [], [], []
            for rate, speech, noise in self.clips:
                v = noise * np.float32(10 ** (-snr / 20))
                mix = speech + v
                out, (out_speech, out_noise) = F.apply_plugin_gate(mix, rate, probs, others=(speech, v))
                gain.append(si_sdr(out, speech) - si_sdr(mix, speech))
                speech_change.append(energy_db(out_speech) - energy_db(speech))
                reduction.append(energy_db(v) - energy_db(out_noise))
            per_snr.append((float(np.mean(gain)), float(np.mean(speech_change)), float(np.mean(reduction))))
        clean = [si_sdr(F.apply_plugin_gate(speech, rate, probs), speech) for rate, speech, _ in self.clips]
        return per_snr, float(np.mean(clean))


# ---------------------------------------------------------------- losses

COMPRESSION = 0.5
SPEECH_DOMINATED = float(F.target_probability(np.float32(1.0), np.float32(1.0)))  # xi = 0 dB
NOISE_DOMINATED = float(F.target_probability(np.float32(0.1), np.float32(1.0)))  # xi = -10 dB


def cross_entropy(logits, targets, weights):
    """Binary cross-entropy against the ratio targets, a mean over bands, weighted over frames."""
    per_frame = TF.binary_cross_entropy_with_logits(logits, targets, reduction="none").mean(-1)
    return (per_frame * weights).sum() / weights.sum().clamp(min=1.0)


LOW_SNR_DB = -7.5


def speech_weight_by_snr(mixture, speech, weight, low_snr_weight):
    """Per sequence: the speech weight, eased from `weight` at a sequence SNR of 0 dB and above to
    `low_snr_weight` at LOW_SNR_DB and below, the SNR taken over the magnitudes given. The budget for
    speech turned down is set at 0 dB; deep in noise, the noise left is what a listener hears first, and
    a network that keeps speech there at any price removes too little of it. The mixture's power is the
    speech's plus the noise's on average, because the two are uncorrelated."""
    s = speech.pow(2).sum(dim=(1, 2))
    y = mixture.pow(2).sum(dim=(1, 2))
    snr = 10 * torch.log10(s.clamp(min=1e-20) / (y - s).clamp(min=1e-20))
    eased = (snr / LOW_SNR_DB).clamp(0.0, 1.0)
    return (weight + (low_snr_weight - weight) * eased).view(-1, 1, 1)


def losses(logits, targets, weights, mixture, speech, speech_weight=1.0, noise_weight=1.0,
           low_snr_speech_weight=None):
    """Cross-entropy against the ratio targets, and the output-domain loss: the squared difference
    between the compressed magnitudes (|.|^0.5) of the mixture scaled by the plug-in's default gain and
    of the speech, per sequence relative to the mixture's mean compressed power, so that every level
    counts alike. The cross-entropy asks for the ratio; the output-domain loss asks for what the
    gain does with it, which is what a listener hears when the network is unsure.
    Where speech dominates a band (ratio above 0 dB) and the output falls below the speech, the error
    counts speech_weight times: a listener forgives a little leftover noise more readily than speech
    turned down, and a network unsure of speech in noise otherwise settles on turning it down.
    Where noise clearly dominates (ratio below -10 dB) and the output lies above the speech, the error
    counts noise_weight times: there nothing is at stake for the speech, and the noise left in pauses is
    what a listener hears first once the speech is safe.
    With low_snr_speech_weight, the speech weight eases towards it in noisy sequences
    (speech_weight_by_snr)."""
    bce = cross_entropy(logits, targets, weights)
    norm = weights.sum().clamp(min=1.0)
    gain = F.torch_default_gain(logits)[..., 3:]
    y, s = mixture[..., 3:], speech[..., 3:]
    scale = (y.pow(2).mean(dim=(1, 2), keepdim=True)).sqrt() + 1e-20
    eps = 1e-6
    error = (gain * y / scale + eps).pow(COMPRESSION) - (s / scale + eps).pow(COMPRESSION)
    speech_root = None
    if low_snr_speech_weight is not None:
        speech_root = speech_weight_by_snr(y, s, speech_weight, low_snr_speech_weight).sqrt()
    elif speech_weight != 1.0:
        speech_root = math.sqrt(speech_weight)
    if speech_root is not None:
        dominated = targets[..., F.BAND_OF_BIN[3:]] > SPEECH_DOMINATED
        error = torch.where(dominated & (error < 0), error * speech_root, error)
    if noise_weight != 1.0:
        clear_noise = targets[..., F.BAND_OF_BIN[3:]] < NOISE_DOMINATED
        error = torch.where(clear_noise & (error > 0), error * math.sqrt(noise_weight), error)
    out = error.pow(2).mean(-1)
    level = (y / scale + eps).pow(2 * COMPRESSION).mean(dim=(1, 2), keepdim=True).squeeze(-1)
    out = ((out / level) * weights).sum() / norm
    return bce, out


def objective(bce, out, output_weight):
    return (1.0 - output_weight) * bce + output_weight * out


# ---------------------------------------------------------------- training

def revive_dead_channels(model, features):
    """Re-draws the input weights of each front-end ReLU channel that is zero for every position of every
    frame of `features` [batch, time, 256], and zeroes what the next layer reads from it. A dead channel
    gets no gradient and never recovers on its own; zeroed readers keep the network's function exactly
    while the readers' gradient, now that the channel has an output, brings it back into use.
    Returns {layer name: the channels revived}."""
    x = features.reshape(-1, features.shape[-1])[:, None, :]
    layers = [getattr(model, name) for name, *_ in pellora_model.FRONT_END]
    revived = {}
    with torch.no_grad():
        for (name, _, _, _, stride, relu), layer, reader in zip(pellora_model.FRONT_END, layers, layers[1:]):
            padded = pellora_model.front_end_padding(x, stride)
            x = layer(padded)
            if relu:
                x = TF.relu(x)
                dead = torch.nonzero(x.amax(dim=(0, 2)) <= 0).flatten()
                if len(dead):
                    fresh = type(layer)(layer.in_channels, layer.out_channels, layer.kernel_size,
                                        stride=layer.stride)
                    layer.weight[dead] = fresh.weight[dead]
                    # a fresh draw can be as dead as the old weights on inputs this alike: the bias sets
                    # each revived channel active on half of what it sees
                    drawn = TF.conv1d(padded, layer.weight[dead], stride=layer.stride)
                    layer.bias[dead] = -drawn.transpose(0, 1).reshape(len(dead), -1).median(dim=1).values
                    reader.weight[:, dead] = 0.0
                revived[name] = dead.tolist()
    return revived


def _stop(signum, frame):
    raise KeyboardInterrupt(f"signal {signum}")


def parse_args(argv=None):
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
    ap.add_argument("--seed", type=int, default=None,
                    help="seed of this start's example stream (default: fresh from the system, logged)")
    ap.add_argument("--precision", choices=("bf16", "fp32"), default="bf16",
                    help="arithmetic of the training step's forward and backward passes (the weights and "
                         "the optimiser's state are fp32 either way)")
    ap.add_argument("--val-count", type=int, default=64)
    ap.add_argument("--val-frames", type=int, default=200)
    ap.add_argument("--quality-clips", type=int, default=12)
    ap.add_argument("--warmup", type=int, default=30, help="steps of linear learning-rate warm-up")
    ap.add_argument("--schedule-minutes", type=float, default=0,
                    help="planned training time: the learning rate decays over it (0: over --max-steps)")
    ap.add_argument("--output-weight", type=float, default=0.0,
                    help="share of the output-domain loss in the objective (0: cross-entropy only)")
    ap.add_argument("--speech-weight", type=float, default=1.0,
                    help="weight of speech turned down, against leftover noise, in the output-domain loss")
    ap.add_argument("--low-snr-speech-weight", type=float, default=None, metavar="W",
                    help="ease the speech weight to W in sequences at -7.5 dB SNR and below, from "
                         "--speech-weight at 0 dB and above (default: the same weight at every SNR)")
    ap.add_argument("--noise-weight", type=float, default=1.0,
                    help="weight of noise left where noise clearly dominates, in the output-domain loss")
    ap.add_argument("--noise-mix", default="", metavar="KIND=SHARE,...",
                    help="training examples only: shares of noise kinds other than real recordings "
                         "(coloured, hum, clicks, babble, two), e.g. babble=0.12,hum=0.09")
    ap.add_argument("--init-from", metavar="RUN",
                    help="a new run starts from this run's last checkpoint (with a schedule of its own)")
    ap.add_argument("--processed-voices", type=float, default=0.0, metavar="SHARE",
                    help="share of training examples whose speech is a processed voice (radio, ring "
                         "modulator, metallic comb; dataset.process_voice)")
    ap.add_argument("--telephone", type=float, default=0.0, metavar="SHARE",
                    help="training examples only: share of the speech band-limited at 3.4 or 4 kHz that also "
                         "loses what lies below 300 Hz, as over a telephone line")
    ap.add_argument("--ema", type=float, default=0.0, metavar="DECAY",
                    help="also keep an exponential moving average of the weights with this decay per step "
                         "(0.998 averages over about 500 steps); validation, best.pt and ema.pt then hold "
                         "the average, last.pt both")
    ap.add_argument("--revive-dead-channels", action="store_true",
                    help="a new run first gives the front end's ReLU channels that never activate on the "
                         "validation set fresh input weights, their outputs' weights zero (the network's "
                         "function is unchanged until training moves them)")
    ap.add_argument("--restart-schedule", action="store_true",
                    help="on resuming, start a new warm-up and decay from the resumed step (a warm restart)")
    return ap.parse_args(argv)


class Trainer:
    """One run: the model and optimiser, where its schedule began, and its checkpoints and log."""

    LOG_HEADER = ("step\tseconds\ttrain_loss\tval_loss\tval_cross_entropy\tval_output_loss\t"
                  + "".join(f"sisdr_gain_{snr_tag(s)}\tspeech_change_{snr_tag(s)}\tnoise_reduction_{snr_tag(s)}\t"
                            for s in QUALITY_SNRS) + "clean_sisdr\n")

    def __init__(self, args, root=HERE):
        self.args = args
        self.root = pathlib.Path(root)
        self.ckpt_dir = self.root / "checkpoints" / args.run
        self.run_dir = self.root / "runs" / args.run
        self.ckpt_dir.mkdir(parents=True, exist_ok=True)
        self.run_dir.mkdir(parents=True, exist_ok=True)
        self.stream_seed = args.seed if args.seed is not None else fresh_stream_seed()
        torch.manual_seed(self.stream_seed)  # a new run's initial weights, too
        self.model = PelloraNet()
        self.opt = torch.optim.Adam(self.model.parameters(), lr=args.lr)
        self.average = None
        self.step, self.best, self.elapsed_before = 0, float("inf"), 0.0
        self.origin = (0, 0.0)  # where the learning-rate schedule began (step, training seconds)
        self.streams = []  # (step, example stream seed) of every start of this run
        self.start = time.time()
        self.fresh = self.resume()
        self.record_stream()
        if args.ema and self.average is None:  # the average starts at the weights the run starts from
            self.average = PelloraNet()
            self.average.load_state_dict(self.model.state_dict())

    def resume(self):
        """Loads last.pt of this run, or else --init-from's; True for a new run (its own log and best
        start here)."""
        args = self.args
        start_from = self.ckpt_dir / "last.pt"
        if not start_from.exists():
            if not args.init_from:
                return True
            # a new run that continues another's checkpoint starts its own schedule and its own best
            start_from = self.root / "checkpoints" / args.init_from / "last.pt"
            args.restart_schedule = True
        own = start_from.parent == self.ckpt_dir  # the average, the streams and the best are this run's only
        state = torch.load(start_from, map_location="cpu")
        self.model.load_state_dict(state["model"])
        if "optimizer" in state:
            self.opt.load_state_dict(state["optimizer"])
        if args.ema and "ema" in state and own:
            self.average = PelloraNet()
            self.average.load_state_dict(state["ema"])
        self.step, self.elapsed_before = state.get("step", 0), state.get("elapsed", 0.0)
        if own:
            self.streams = list(state.get("streams", []))
            self.best = state.get("best", float("inf"))
        self.origin = tuple(state.get("schedule_origin", self.origin))
        if args.restart_schedule:
            self.origin = (self.step, self.elapsed_before)
        print(f"resumed from {start_from} at step {self.step} (best validation loss {self.best:.5f}); "
              f"schedule from step {self.origin[0]}", flush=True)
        return not own

    def elapsed(self):
        return self.elapsed_before + time.time() - self.start

    def lr_at(self):
        """Warm-up, then a cosine decay over whichever comes first: --max-steps or --schedule-minutes
        of training time (the time counts across resumed runs)."""
        args = self.args
        s, elapsed = self.step - self.origin[0], self.elapsed() - self.origin[1]
        if s < args.warmup:
            return args.lr * (s + 1) / args.warmup
        frac = (s - args.warmup) / max(1, args.max_steps - self.origin[0] - args.warmup)
        if args.schedule_minutes:
            frac = max(frac, elapsed / (args.schedule_minutes * 60))
        frac = min(1.0, frac)
        return args.lr * (0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * frac)))

    def train_step(self, batch):
        args = self.args
        lr = self.lr_at()
        for g in self.opt.param_groups:
            g["lr"] = lr
        self.model.train()
        feats, targets, weights, mixture, speech = (torch.from_numpy(getattr(batch, f)) for f in
                                                    ("features", "targets", "weights", "mixture", "speech"))
        # Under bf16 autocast the products run in oneDNN on torch's own threads (in fp32 they go to a
        # one-thread BLAS); the weights, their gradients, Adam's state and the losses stay in fp32.
        with torch.autocast("cpu", dtype=torch.bfloat16, enabled=args.precision == "bf16"):
            logits = self.model(feats)
        logits = logits.float()
        if args.output_weight > 0:
            loss = objective(*losses(logits, targets, weights, mixture, speech, args.speech_weight,
                                        args.noise_weight, args.low_snr_speech_weight),
                             args.output_weight)
        else:  # the output-domain loss's gain pipeline costs time; skip it when it has no weight
            loss = cross_entropy(logits, targets, weights)
        self.opt.zero_grad(set_to_none=True)
        loss.backward()
        torch.nn.utils.clip_grad_norm_(self.model.parameters(), 1.0)
        self.opt.step()
        if self.average is not None:
            with torch.no_grad():
                for a, w in zip(self.average.state_dict().values(), self.model.state_dict().values()):
                    a.lerp_(w, 1.0 - args.ema)
        self.step += 1
        return float(loss), lr

    def record_stream(self):
        """Logs the example stream this start draws, beside the step it starts at; last.pt keeps the list."""
        stream_seed = self.stream_seed
        self.streams.append((self.step, stream_seed))
        path = self.run_dir / "streams.tsv"
        if not path.exists():
            path.write_text("step\tstream_seed\tstarted\n")
        with open(path, "a") as f:
            f.write(f"{self.step}\t{stream_seed}\t{time.strftime('%Y-%m-%d %H:%M:%S')}\n")
        print(f"example stream seed {stream_seed} from step {self.step}", flush=True)

    def judged(self):
        """The weights that validation scores and best.pt keeps: the average when there is one."""
        return self.average if self.average is not None else self.model

    def validate(self, val, train_loss, quality):
        """Logs the validation figures and keeps best.pt on the validation objective."""
        args = self.args
        model = self.judged()
        model.eval()
        val_bce, val_out, vl = val.loss(model, args.output_weight, args.speech_weight,
                                        args.low_snr_speech_weight)
        if quality:
            per_snr, clean = val.quality(model)
        else:
            per_snr, clean = [(float("nan"),) * 3] * len(QUALITY_SNRS), float("nan")
        log_path = self.run_dir / "log.tsv"
        if not log_path.exists():
            log_path.write_text(self.LOG_HEADER)
        with open(log_path, "a") as f:
            f.write(f"{self.step}\t{self.elapsed():.0f}\t{train_loss:.5f}\t{vl:.5f}\t{val_bce:.5f}\t{val_out:.5f}\t"
                    + "".join(f"{a:.2f}\t{b:.2f}\t{c:.2f}\t" for a, b, c in per_snr) + f"{clean:.2f}\n")
        figures = " ".join(f"[{snr:+.0f} dB: SI-SDR {a:+.2f}, speech {b:+.2f}, noise -{c:.2f}]"
                           for snr, (a, b, c) in zip(QUALITY_SNRS, per_snr))
        print(f"VAL step {self.step} train {train_loss:.5f} val {vl:.5f} (cross-entropy {val_bce:.5f}, "
              f"output {val_out:.5f}) {figures} clean {clean:.2f}", flush=True)
        if vl < self.best:
            self.best = vl
            torch.save({"model": model.state_dict(), "step": self.step, "val_loss": vl},
                       self.ckpt_dir / "best.pt")

    def save_last(self):
        # written aside and renamed, so that a kill mid-write leaves the previous file whole
        state = {"model": self.model.state_dict(), "optimizer": self.opt.state_dict(), "step": self.step,
                 "best": self.best, "elapsed": self.elapsed(), "schedule_origin": self.origin,
                 "streams": self.streams}
        saves = [(state, "last")]
        if self.average is not None:
            state["ema"] = self.average.state_dict()
            saves.append(({"model": state["ema"], "step": self.step}, "ema"))
        for content, name in saves:
            tmp = self.ckpt_dir / f"{name}.tmp"
            torch.save(content, tmp)
            tmp.rename(self.ckpt_dir / f"{name}.pt")

    def out_of_time(self):
        args = self.args
        if args.minutes and time.time() - self.start > args.minutes * 60:
            print("time limit reached", flush=True)
            return True
        if args.schedule_minutes and self.elapsed() - self.origin[1] > args.schedule_minutes * 60:
            print("learning-rate schedule complete", flush=True)
            return True
        return False


def main():
    signal.signal(signal.SIGTERM, _stop)  # a plain kill still saves last.pt and stops the workers
    args = parse_args()
    torch.set_num_threads(args.threads)
    trainer = Trainer(args)

    # the validation set is built before the workers start, so that they don't compete with it
    t0 = time.time()
    val = Validation(args.val_frames, count=args.val_count, clips=args.quality_clips)
    print(f"validation set ready in {time.time() - t0:.1f} s", flush=True)
    if trainer.fresh and args.revive_dead_channels:
        revived = revive_dead_channels(trainer.model, val.tensors["features"])
        print("revived front-end channels that never activate on validation: "
              + ", ".join(f"{name} {len(channels)}" for name, channels in revived.items()), flush=True)
    if trainer.fresh:  # the starting point's figures, against which the run is judged
        trainer.validate(val, float("nan"), quality=True)
    # packed here once, not by every worker at the same time (each would hold the whole corpus in memory)
    for kind in ("speech", "noise"):
        dataset.pack(kind, "train")
    trainer.start = time.time()
    queue, procs = start_workers(args.workers, args.frames, args.batch, trainer.stream_seed,
                                 dict(noise_mix=dataset.parse_noise_mix(args.noise_mix),
                                      processed_voices=args.processed_voices, telephone=args.telephone))

    step_losses, wait_time = [], 0.0
    try:
        while trainer.step < args.max_steps and not trainer.out_of_time():
            tw = time.time()
            batch = queue.get()
            wait_time += time.time() - tw
            loss, lr = trainer.train_step(batch)
            step_losses.append(loss)
            step = trainer.step
            if step % 10 == 0:
                per_step = (time.time() - trainer.start) / len(step_losses)
                print(f"step {step} loss {np.mean(step_losses[-10:]):.5f} lr {lr:.2e} {per_step:.3f} s/step "
                      f"(waiting {wait_time / len(step_losses):.3f})", flush=True)
            do_val = step % args.val_every == 0
            do_quality = step % args.quality_every == 0
            if do_val or do_quality:
                trainer.validate(val, float(np.mean(step_losses[-args.val_every:])), do_quality)
            if step % args.ckpt_every == 0 or do_val:
                trainer.save_last()
    except KeyboardInterrupt as stop:
        print(f"stopped by {stop}", flush=True)
    finally:
        trainer.save_last()
        for p in procs:
            p.terminate()
    print(f"stopped at step {trainer.step}; best validation loss {trainer.best:.5f}", flush=True)


if __name__ == "__main__":
    main()
