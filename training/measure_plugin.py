"""Measures the built plug-in (through the host tool) on real noisy speech from the validation split.

    /usr/bin/python3 training/measure_plugin.py --host build/tools/pellora_host --bundle build/.../Pellora2.vst3
        [--checkpoint training/checkpoints/main/best.pt] [--rates 48000 44100 16000] [--clips 6]

For each rate and clip: validation speech (speakers training never saw) plus a validation noise file
at 0 dB SNR, the speech alone and the noise alone are rendered through the plug-in at default
settings. Printed: SI-SDR of the noisy input and of the output (and the gain), SI-SDR of the output
against the input for clean speech, and the level reduction of noise alone. With --checkpoint the
same clips also run through features.apply_plugin_gate with the checkpoint's network, a numpy model
of the plug-in's chain: the two outputs should agree closely (a check of features and alignment).
"""

import argparse
import pathlib
import sys

import numpy as np
import soundfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import dataset  # noqa: E402
import features as F  # noqa: E402
from metrics import si_sdr, energy_db  # noqa: E402
from plugin_render import render  # noqa: E402


def make_clips(count, seconds, seed):
    speech = dataset.Pool("speech", "val")
    noise = dataset.Pool("noise", "val")
    rng = np.random.default_rng(seed)
    clips = []
    for _ in range(count):
        n = int(seconds * dataset.STORE_RATE)
        s = dataset.speech_track(speech, rng, n, pauses=True)
        v = dataset.real_noise_track(noise, rng, n)
        clips.append((s, v))
    return clips


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", required=True)
    ap.add_argument("--bundle", required=True)
    ap.add_argument("--checkpoint")
    ap.add_argument("--rates", type=int, nargs="+", default=[48000, 44100, 16000])
    ap.add_argument("--clips", type=int, default=6)
    ap.add_argument("--seconds", type=float, default=8.0)
    ap.add_argument("--snr", type=float, default=0.0)
    ap.add_argument("--speech-level", type=float, default=-26.0, help="dBFS of the speech")
    ap.add_argument("--seed", type=int, default=4242)
    ap.add_argument("--save-example", help="write the first 48 kHz clip (noisy, output, clean) here")
    args = ap.parse_args()

    probs_fn = None
    if args.checkpoint:
        import torch
        from pellora_model import load_checkpoint
        torch.set_num_threads(2)
        model = load_checkpoint(args.checkpoint).eval()

        def probs_fn(feats):
            with torch.no_grad():
                return model.predict(torch.from_numpy(feats)[None])[0].numpy()

    clips = make_clips(args.clips, args.seconds, args.seed)
    rows = []
    for rate in args.rates:
        for i, (s48, v48) in enumerate(clips):
            s = dataset.resample(s48, rate)
            v = dataset.resample(v48, rate)
            g = 10 ** (args.speech_level / 20) / (dataset.rms(s) + 1e-12)
            s = (s * g).astype(np.float32)
            v = (v / (dataset.rms(v) + 1e-12) * dataset.rms(s) * 10 ** (-args.snr / 20)).astype(np.float32)
            mix = s + v
            out = render(args.host, args.bundle, mix, rate)
            out_clean = render(args.host, args.bundle, s, rate)
            out_noise = render(args.host, args.bundle, v, rate)
            row = {
                "rate": rate, "clip": i,
                "sisdr_in": si_sdr(mix, s), "sisdr_out": si_sdr(out, s),
                "clean": si_sdr(out_clean, s),
                "noise_red": energy_db(v) - energy_db(out_noise),
            }
            if probs_fn is not None:
                ref = F.apply_plugin_gate(mix, rate, probs_fn)
                row["model_vs_plugin"] = si_sdr(ref, out)
            rows.append(row)
            if args.save_example and rate == 48000 and i == 0:
                d = pathlib.Path(args.save_example)
                d.mkdir(parents=True, exist_ok=True)
                soundfile.write(str(d / "noisy.wav"), mix, rate, subtype="PCM_16")
                soundfile.write(str(d / "cleaned.wav"), out, rate, subtype="PCM_16")
                soundfile.write(str(d / "clean_reference.wav"), s, rate, subtype="PCM_16")
            print("  ".join(f"{k}={v:.2f}" if isinstance(v, float) else f"{k}={v}" for k, v in row.items()),
                  flush=True)

    print()
    print(f"input SNR {args.snr:g} dB, speech at {args.speech_level:g} dBFS, default settings")
    print("rate    SI-SDR in  SI-SDR out  gain   clean speech SI-SDR  noise-only reduction")
    for rate in args.rates + ["all"]:
        sel = [r for r in rows if rate == "all" or r["rate"] == rate]
        m = lambda k: float(np.mean([r[k] for r in sel]))  # noqa: E731
        print(f"{str(rate):7s} {m('sisdr_in'):8.2f}  {m('sisdr_out'):9.2f}  {m('sisdr_out') - m('sisdr_in'):5.2f}"
              f"  {m('clean'):12.2f}          {m('noise_red'):8.2f} dB"
              + (f"   (numpy model vs plug-in: {m('model_vs_plugin'):.1f} dB)" if probs_fn else ""))


if __name__ == "__main__":
    main()
