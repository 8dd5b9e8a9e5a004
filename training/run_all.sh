#!/bin/sh
# One working stretch of training: data -> continue from the shipped weights -> weight texts and golden
# fixture in a folder of their own (OUT, default training/runs/<run>/weights) -> plot.
#   RUN=stretch2 MINUTES=50 training/run_all.sh
# The shipped weight texts are read back into the twin (import_weights.py, checked by re-export), so
# every stretch adds to the last one that shipped. Copy OUT into source/network/weights/ only when the
# held-out validation improved (see README.md).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
export OMP_WAIT_POLICY=PASSIVE
THREADS=${THREADS:-4}
WORKERS=${WORKERS:-2}
MINUTES=${MINUTES:-50}
RUN=${RUN:-stretch}
OUT=${OUT:-$HERE/runs/$RUN/weights}

"$HERE/install_data.sh"
/usr/bin/python3 "$HERE/import_weights.py" --check --out "$HERE/checkpoints/shipped/last.pt"
/usr/bin/python3 "$HERE/train.py" --run "$RUN" --init-from shipped --threads "$THREADS" --workers "$WORKERS" \
    --lr "${LR:-3e-4}" --warmup 50 --output-weight 0.7 --speech-weight "${SPEECH_WEIGHT:-4}" \
    --max-steps 100000 --schedule-minutes "$MINUTES" --minutes "$MINUTES"
/usr/bin/python3 "$HERE/export_weights.py" --checkpoint "$HERE/checkpoints/$RUN/best.pt" --out-dir "$OUT"
/usr/bin/python3 "$HERE/plot_training.py" --run "$RUN"
