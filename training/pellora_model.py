"""PyTorch twin of the plug-in's gain network (source/network/GainNetwork.cpp).

The C++ network runs one frame at a time and keeps the residual blocks' causal history in rings; this
twin runs whole sequences at once. Both compute the same function: frame t of the twin's output equals
the C++ output of frame t after a reset followed by frames 0 ... t.

    model = PelloraNet()
    logits = model(features)          # features [batch, time, 256] -> logits [batch, time, 256]
    probabilities = torch.sigmoid(logits)   # what GainNetwork::output holds

forward() returns the logits, *before* the final sigmoid (train with BCEWithLogitsLoss or apply
torch.sigmoid yourself); predict() returns the probabilities.

Layout shared with the C++ side (one place for the shapes on each side):
- front end over the 256 bands of one frame, treated as 256 positions of 1 channel:
  frontConv1 (1->16, stride 1), frontConv2 (16->16, stride 2, ReLU), frontConv3 (16->32, stride 1),
  frontConv4 (32->32, stride 2, ReLU), frontConv5 (32->64, stride 2, ReLU), frontDense (64->24, 1 tap);
  stride 1 pads one zero row on each side, stride 2 only one zero row after the end;
- flatten 32 positions x 24 channels position-major (index p*24 + c), not PyTorch's channel-major view;
- embedding 768->256, LayerNorm (eps 1e-3, no affine), ReLU;
- 12 residual blocks with dilations 1, 2, 4 repeated; each block's twelve 32-channel branches are one
  256->384 dense layer, a LayerNorm per group of 32 and a grouped causal dilated convolution;
- outputLayer 256->256.

Every weight tensor keeps PyTorch's [out, in, tap] order, which is exactly the order of the embedded
weight texts; weight_texts() lists the 616 tensors in text order.
"""

import torch
from torch import nn
import torch.nn.functional as F

NUM_BANDS = 256
LAYER_NORM_EPSILON = 1e-3
EMBEDDING_WIDTH = 256
BRANCHES_PER_BLOCK = 12
BRANCH_WIDTH = 32
BLOCK_DILATIONS = (1, 2, 4) * 4

# name, input channels, output channels, taps, stride (0 = one output per position), ReLU after
FRONT_END = (
    ("frontConv1", 1, 16, 3, 1, False),
    ("frontConv2", 16, 16, 3, 2, True),
    ("frontConv3", 16, 32, 3, 1, False),
    ("frontConv4", 32, 32, 3, 2, True),
    ("frontConv5", 32, 64, 3, 2, True),
    ("frontDense", 64, 24, 1, 0, False),
)
FRONT_END_POSITIONS = 32
FRONT_END_CHANNELS = 24
FLATTENED_WIDTH = FRONT_END_POSITIONS * FRONT_END_CHANNELS  # 768

NUM_WEIGHT_TEXTS = 616
NUM_WEIGHT_VALUES = 3_089_896


def layer_norm(x):
    """The network's normalisation over the last axis: biased variance, eps 1e-3, no gain or offset."""
    return F.layer_norm(x, (x.shape[-1],), eps=LAYER_NORM_EPSILON)


def front_end_padding(x, stride):
    """A front-end layer's input [frames, channels, positions], padded as that layer reads it."""
    if stride == 1:
        return F.pad(x, (1, 1))
    return F.pad(x, (0, 1)) if stride == 2 else x


class ResidualBlock(nn.Module):
    """y = x + dense(ReLU(LN(concat over branches of conv_u(ReLU(LN(dense_u(ReLU(LN(x))))))))).

    Branch u owns rows / output channels 32u ... 32u + 31 of branchDense and branchConv."""

    def __init__(self, dilation):
        super().__init__()
        self.dilation = dilation
        width = BRANCHES_PER_BLOCK * BRANCH_WIDTH
        self.branchDense = nn.Linear(EMBEDDING_WIDTH, width)
        self.branchConv = nn.Conv1d(width, width, 3, dilation=dilation, groups=BRANCHES_PER_BLOCK)
        self.dense = nn.Linear(width, EMBEDDING_WIDTH)

    def forward(self, x):
        batch, time, _ = x.shape
        branches = self.branchDense(F.relu(layer_norm(x)))
        branches = branches.view(batch, time, BRANCHES_PER_BLOCK, BRANCH_WIDTH)
        branches = F.relu(layer_norm(branches)).view(batch, time, -1)
        # Causal over time: the history before the first frame counts as zero rows, as after a reset.
        history = F.pad(branches.transpose(1, 2), (2 * self.dilation, 0))
        concat = self.branchConv(history).transpose(1, 2)
        return x + self.dense(F.relu(layer_norm(concat)))

    def branch_tensors(self, u):
        rows = slice(BRANCH_WIDTH * u, BRANCH_WIDTH * (u + 1))
        return (self.branchDense.weight[rows], self.branchDense.bias[rows],
                self.branchConv.weight[rows], self.branchConv.bias[rows])


class PelloraNet(nn.Module):
    def __init__(self):
        super().__init__()
        for name, inputs, outputs, taps, stride, _ in FRONT_END:
            setattr(self, name, nn.Conv1d(inputs, outputs, taps, stride=max(stride, 1)))
        self.embedding = nn.Linear(FLATTENED_WIDTH, EMBEDDING_WIDTH)
        self.blocks = nn.ModuleList(ResidualBlock(d) for d in BLOCK_DILATIONS)
        self.outputLayer = nn.Linear(EMBEDDING_WIDTH, NUM_BANDS)

    def front_end(self, features):
        """features [frames, 256] -> flattened [frames, 768], position-major (index p*24 + c)."""
        x = features.unsqueeze(1)
        for name, _, _, _, stride, relu in FRONT_END:
            x = getattr(self, name)(front_end_padding(x, stride))
            if relu:
                x = F.relu(x)
        return x.transpose(1, 2).reshape(x.shape[0], FLATTENED_WIDTH)

    def forward(self, features):
        """features [batch, time, 256] -> logits [batch, time, 256] (before the sigmoid).

        Each sequence starts from an empty history, as the C++ network does after reset()."""
        batch, time, bands = features.shape
        assert bands == NUM_BANDS
        flattened = self.front_end(features.reshape(batch * time, bands))
        x = F.relu(layer_norm(self.embedding(flattened))).view(batch, time, EMBEDDING_WIDTH)
        for block in self.blocks:
            x = block(x)
        return self.outputLayer(x)

    def predict(self, features):
        """Probabilities between 0 and 1, the values of GainNetwork::output."""
        return torch.sigmoid(self.forward(features))

    def weight_texts(self):
        """The 616 tensors in the order of the embedded weight texts, each in text order."""
        tensors = []
        for name, *_ in FRONT_END:
            layer = getattr(self, name)
            tensors += [layer.weight, layer.bias]
        tensors += [self.embedding.weight, self.embedding.bias,
                    self.outputLayer.weight, self.outputLayer.bias]
        for block in self.blocks:
            for u in range(BRANCHES_PER_BLOCK):
                tensors += list(block.branch_tensors(u))
            tensors += [block.dense.weight, block.dense.bias]
        assert len(tensors) == NUM_WEIGHT_TEXTS
        assert sum(t.numel() for t in tensors) == NUM_WEIGHT_VALUES
        return tensors


def load_checkpoint(path):
    """A PelloraNet from a file saved with torch.save(model.state_dict()), or a dict holding that
    state dict under "model" or "model_state_dict"."""
    return model_from_state(torch.load(path, map_location="cpu"))


def model_from_state(state):
    """A PelloraNet from what load_checkpoint's file holds, already read (a trainer's checkpoint also holds
    its step and optimiser beside the model)."""
    for key in ("model", "model_state_dict"):
        if isinstance(state, dict) and key in state and isinstance(state[key], dict):
            state = state[key]
    model = PelloraNet()
    model.load_state_dict(state)
    return model
