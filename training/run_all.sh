#!/bin/sh
# The whole recipe: data -> training -> shipped weight texts and golden fixture -> plot.
#   training/run_all.sh                 # full run (resumes from training/checkpoints/<RUN>/last.pt)
#   MINUTES=60 training/run_all.sh      # stop training after an hour (run again to continue)
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
RUN=${RUN:-main}
export OMP_WAIT_POLICY=PASSIVE

"$HERE/install_data.sh"
/usr/bin/python3 "$HERE/train.py" --run "$RUN" --threads "${THREADS:-4}" --workers "${WORKERS:-2}" \
    --max-steps "${MAX_STEPS:-6000}" --minutes "${MINUTES:-0}"
/usr/bin/python3 "$HERE/export_weights.py" --checkpoint "$HERE/checkpoints/$RUN/best.pt"
/usr/bin/python3 "$HERE/plot_training.py" --run "$RUN"
