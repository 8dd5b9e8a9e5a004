"""Reads the embedded weight texts back into the PyTorch twin, so that training continues from the
weights the plug-in ships rather than from a checkpoint that may not be on this machine.

    /usr/bin/python3 training/import_weights.py --out training/checkpoints/shipped/last.pt [--check]

The checkpoint holds the model's state dict under "model" and step 0, which train.py --init-from reads.
--check writes the texts again from the imported model into a scratch folder and compares them with
the originals, then runs the golden fixture's frames through the twin against its expected outputs.
"""

import argparse
import base64
import pathlib
import re
import sys
import tempfile

import numpy as np
import torch

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import export_weights  # noqa: E402
from pellora_model import NUM_WEIGHT_TEXTS, PelloraNet  # noqa: E402

LITERAL = re.compile(r'const char (weightText\d{3})\[\] =\n((?:\s*"[^"]*"\n?)+);')


def read_texts(weights_dir):
    """{name: base64 text} of every weight text in the folder's generated sources."""
    texts = {}
    for path in sorted(pathlib.Path(weights_dir).glob("WeightTexts*.cpp")):
        for name, body in LITERAL.findall(path.read_text()):
            texts[name] = "".join(re.findall(r'"([^"]*)"', body))
    return texts


def model_from_texts(weights_dir):
    texts = read_texts(weights_dir)
    if len(texts) != NUM_WEIGHT_TEXTS:
        raise ValueError(f"found {len(texts)} weight texts in {weights_dir}, expected {NUM_WEIGHT_TEXTS}")
    model = PelloraNet()
    with torch.no_grad():
        for n, tensor in enumerate(model.weight_texts(), start=1):
            values = np.frombuffer(base64.b64decode(texts[export_weights.text_name(n)]), dtype="<f4")
            if values.size != tensor.numel():
                raise ValueError(f"{export_weights.text_name(n)} holds {values.size} values, the twin "
                                 f"needs {tensor.numel()}")
            # branch tensors are row slices of a block's layers: copy into the view, not a new tensor
            tensor.copy_(torch.from_numpy(values.astype(np.float32)).view_as(tensor))
    return model


def compare_texts(model, weights_dir):
    """Number of generated sources that differ after re-export (the header line aside)."""
    differing = []
    with tempfile.TemporaryDirectory() as scratch:
        export_weights.write_texts(model, pathlib.Path(scratch), "check")
        for path in sorted(pathlib.Path(scratch).glob("*.cpp")):
            mine = path.read_text().split("\n", 1)[1]
            theirs = (pathlib.Path(weights_dir) / path.name).read_text().split("\n", 1)[1]
            if mine != theirs:
                differing.append(path.name)
    return differing


def golden_error(model, weights_dir):
    """Largest difference between the twin's outputs and the golden fixture's expected outputs."""
    segments, current = [], []
    for line in (pathlib.Path(weights_dir) / "GoldenFrames.txt").read_text().splitlines():
        if line.startswith("reset"):
            segments.append(current)
            current = []
        elif line.startswith(("in ", "out ")):
            current.append(np.array(line.split()[1:], dtype=np.float64))
    segments.append(current)
    worst = 0.0
    with torch.no_grad():
        for rows in segments:
            inputs = torch.tensor(np.stack(rows[0::2]), dtype=torch.float32)[None]
            outputs = model.predict(inputs)[0].double().numpy()
            worst = max(worst, float(np.abs(outputs - np.stack(rows[1::2])).max()))
    return worst


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--weights-dir", type=pathlib.Path, default=export_weights.DEFAULT_OUT_DIR)
    ap.add_argument("--out", type=pathlib.Path, default=HERE / "checkpoints" / "shipped" / "last.pt")
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    torch.set_num_threads(1)
    model = model_from_texts(args.weights_dir)
    model.eval()
    if args.check:
        differing = compare_texts(model, args.weights_dir)
        error = golden_error(model, args.weights_dir)
        print(f"re-exported texts differing from the originals: {len(differing)} {differing}")
        print(f"golden fixture: largest output difference {error:.3g}")
        if differing or error > 1e-5:
            sys.exit(1)
    args.out.parent.mkdir(parents=True, exist_ok=True)
    torch.save({"model": model.state_dict(), "step": 0, "best": float("inf")}, args.out)
    print(f"wrote {args.out}")


if __name__ == "__main__":
    main()
