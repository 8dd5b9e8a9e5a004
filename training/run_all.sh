#!/bin/sh
# One working stretch of the long run: data -> resume the run's checkpoint (a new run starts from the
# shipped weights) -> weight texts and golden fixture of its best checkpoint in a folder of their own (OUT,
# default training/runs/<run>/weights) -> plot.
#   RUN=long MINUTES=60 training/run_all.sh
# checkpoints/<run>/last.pt holds the weights, Adam's state, the step and the schedule; keep it on the
# machine and the next stretch goes on from it, drawing a fresh example stream. The shipped weight texts
# are read back into the twin (import_weights.py, checked by re-export) only when neither the run nor an
# earlier import is there. The learning rate decays over SCHEDULE_MINUTES of training in all, across
# stretches. Copy OUT into source/network/weights/ only when the held-out validation improved (README.md).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
export OMP_WAIT_POLICY=PASSIVE
THREADS=${THREADS:-6}
WORKERS=${WORKERS:-2}
MINUTES=${MINUTES:-60}
SCHEDULE_MINUTES=${SCHEDULE_MINUTES:-1200}
RUN=${RUN:-long}
OUT=${OUT:-$HERE/runs/$RUN/weights}

"$HERE/install_data.sh"
if [ ! -f "$HERE/checkpoints/$RUN/last.pt" ] && [ ! -f "$HERE/checkpoints/shipped/last.pt" ]; then
    /usr/bin/python3 "$HERE/import_weights.py" --check --out "$HERE/checkpoints/shipped/last.pt"
fi
# shellcheck disable=SC2086
/usr/bin/python3 "$HERE/train.py" --run "$RUN" --init-from shipped --revive-dead-channels \
    --threads "$THREADS" --workers "$WORKERS" --batch 16 --lr "${LR:-5e-5}" --warmup 30 --ema 0.998 \
    --output-weight 0.7 --speech-weight 4 --noise-mix "${NOISE_MIX:-hum=0.08,babble=0.12}" --telephone 0.5 \
    --max-steps 10000000 --schedule-minutes "$SCHEDULE_MINUTES" --minutes "$MINUTES" ${TRAIN_ARGS:-}
/usr/bin/python3 "$HERE/export_weights.py" --checkpoint "$HERE/checkpoints/$RUN/best.pt" --out-dir "$OUT"
/usr/bin/python3 "$HERE/plot_training.py" --run "$RUN"
