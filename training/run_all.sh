#!/bin/sh
# The whole recipe: data -> training -> shipped weight texts and golden fixture -> plot.
#   training/run_all.sh                 # full run (each phase resumes from training/checkpoints/<run>/last.pt)
#   MINUTES=60 training/run_all.sh      # stop each phase after an hour (run again to continue)
#
# Phase 1 ("main") learns the speech-to-noise ratios with cross-entropy alone. Phase 2 ("gain") starts
# from its last checkpoint and mixes in the output-domain loss, which judges the gain the plug-in makes of
# the ratios at default settings against the clean speech.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
export OMP_WAIT_POLICY=PASSIVE
THREADS=${THREADS:-6}
WORKERS=${WORKERS:-2}
MINUTES=${MINUTES:-0}

"$HERE/install_data.sh"
/usr/bin/python3 "$HERE/train.py" --run main --threads "$THREADS" --workers "$WORKERS" \
    --max-steps "${PHASE1_STEPS:-2660}" --schedule-minutes "${PHASE1_SCHEDULE_MINUTES:-84}" --minutes "$MINUTES"
/usr/bin/python3 "$HERE/train.py" --run gain --init-from main --threads "$THREADS" --workers "$WORKERS" \
    --lr 5e-4 --warmup 50 --output-weight 0.7 --max-steps "${MAX_STEPS:-100000}" \
    --schedule-minutes "${PHASE2_SCHEDULE_MINUTES:-125}" --minutes "$MINUTES"
/usr/bin/python3 "$HERE/export_weights.py" --checkpoint "$HERE/checkpoints/gain/last.pt"
/usr/bin/python3 "$HERE/plot_training.py" --run main gain
