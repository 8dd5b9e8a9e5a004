"""Scores checkpoints on a fresh validation set, drawn with another seed and larger than the trainer's, so that
choosing among a run's checkpoints is not won by the one that happened to suit the trainer's own 64 sequences.

    /usr/bin/python3 training/score_checkpoints.py [--count 256] [--seed 4242] [--split val] CKPT.pt ...

`--split train` draws the same kind of set from the training packages (fresh examples, seen speakers and noises):
how far a checkpoint's fall on val trails its fall on what it learns from tells what held-out speakers cost.

Prints the objective (0.7 output-domain loss, speech weight 4, as the trainer validates), the cross-entropy and
the output-domain loss of each."""

import argparse

import torch

import train
from pellora_model import model_from_state


def main(argv=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("checkpoints", nargs="+")
    ap.add_argument("--count", type=int, default=256)
    ap.add_argument("--seed", type=int, default=4242)
    ap.add_argument("--frames", type=int, default=200)
    ap.add_argument("--output-weight", type=float, default=0.7)
    ap.add_argument("--speech-weight", type=float, default=4.0)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--split", choices=("train", "val", "test"), default="val")
    args = ap.parse_args(argv)

    torch.set_num_threads(args.threads)
    validation = train.Validation(args.frames, count=args.count, clips=0, seed=args.seed,
                                  split=args.split)
    for path in args.checkpoints:
        state = torch.load(path, map_location="cpu")
        model = model_from_state(state).eval()
        bce, out, objective = validation.loss(model, args.output_weight, args.speech_weight)
        print(f"{objective:.5f}  cross-entropy {bce:.5f}  output {out:.5f}  step {state.get('step')}  {path}",
              flush=True)


if __name__ == "__main__":
    main()
