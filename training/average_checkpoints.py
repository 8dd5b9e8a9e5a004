"""Averages the network weights of several checkpoints of one run (taken at a low learning rate),
which steadies a model that still swings from one step to the next.

    /usr/bin/python3 training/average_checkpoints.py OUT.pt IN1.pt IN2.pt ...
"""

import sys

import torch


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    out, inputs = argv[1], argv[2:]
    states = [torch.load(path, map_location="cpu") for path in inputs]
    models = [s["model"] if "model" in s else s for s in states]
    average = {name: sum(m[name].double() for m in models) / len(models) for name in models[0]}
    average = {name: value.to(models[0][name].dtype) for name, value in average.items()}
    steps = [s.get("step") for s in states]
    torch.save({"model": average, "averaged_steps": steps}, out)
    print(f"averaged {len(models)} checkpoints (steps {steps}) into {out}")


if __name__ == "__main__":
    main(sys.argv)
