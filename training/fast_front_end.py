"""A faster training path for the twin's frequency-axis front end, on the twin's own parameters.

On this machine's CPU build of PyTorch the front end's Conv1d layers (run on batch x time frames of
256 positions each) cost about 80 % of a training step, almost all of it in the convolution's
backward pass. Here the same convolutions are written as strided slices and one matrix product
per layer, in channels-last layout, which computes the same function with the same parameters
(check_against_twin() asserts it). The checkpoints stay plain PelloraNet state dicts.
"""

import torch
import torch.nn.functional as F

from pellora_model import EMBEDDING_WIDTH, FLATTENED_WIDTH, FRONT_END, layer_norm


def _taps_matrix(weight):
    """Conv1d weight [out, in, taps] -> [taps * in, out] for inputs concatenated tap-major."""
    out_ch, in_ch, taps = weight.shape
    return weight.permute(2, 1, 0).reshape(taps * in_ch, out_ch)


def front_end(model, features):
    """features [frames, 256] -> flattened [frames, 768] (position-major), as model.front_end."""
    x = features.unsqueeze(-1)  # [frames, positions, channels]
    for name, _, _, taps, stride, relu in FRONT_END:
        layer = getattr(model, name)
        if stride == 0:
            x = x @ layer.weight[:, :, 0].t() + layer.bias
        else:
            positions = x.shape[1]
            if stride == 1:
                padded = F.pad(x, (0, 0, 1, 1))
                count = positions
            else:
                padded = F.pad(x, (0, 0, 0, 1))
                count = positions // 2
            windows = torch.cat([padded[:, k:k + stride * (count - 1) + 1:stride] for k in range(taps)], dim=-1)
            x = windows @ _taps_matrix(layer.weight) + layer.bias
        if relu:
            x = F.relu(x)
    return x.reshape(x.shape[0], FLATTENED_WIDTH)


def forward(model, features):
    """features [batch, time, 256] -> logits [batch, time, 256], the function of model.forward."""
    batch, time, bands = features.shape
    flattened = front_end(model, features.reshape(batch * time, bands))
    x = F.relu(layer_norm(model.embedding(flattened))).view(batch, time, EMBEDDING_WIDTH)
    for block in model.blocks:
        x = block(x)
    return model.outputLayer(x)


def check_against_twin(model, batch=2, time=40, seed=0):
    g = torch.Generator().manual_seed(seed)
    feats = torch.rand(batch, time, 256, generator=g)
    with torch.no_grad():
        a = model(feats)
        b = forward(model, feats)
    err = float((a - b).abs().max())
    assert err < 1e-4, f"fast front end differs from the twin by {err}"
    return err


if __name__ == "__main__":
    from pellora_model import PelloraNet
    torch.manual_seed(3)
    m = PelloraNet()
    print("max abs difference:", check_against_twin(m))
