#!/usr/bin/python3
"""Cleaning quality of the built plug-in at default settings, through the host tool.

    quality_check.py HOST BUNDLE [--fixtures DIR] [--keep DIR]

HOST is the pellora_host program, BUNDLE the built Pellora2.vst3. The fixtures are running
speech of a speaker (clean.wav) and a noise recording (noise.wav), both from packages that
training never reads, stored at levels whose sum is a mix at 0 dB SNR. Three renders:
  - the noisy mix: SI-SDR against the clean speech must rise by at least MIN_SI_SDR_GAIN_DB;
  - the clean speech alone: SI-SDR of output against input at least MIN_CLEAN_SI_SDR_DB;
  - the noise alone: its power must fall by at least MIN_NOISE_REDUCTION_DB.
Exits 0 when all three hold, 1 when one fails, 2 on a usage or rendering error.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "training"))
from metrics import si_sdr, energy_db  # noqa: E402
from plugin_render import RenderError, read_wav, render  # noqa: E402

# The least cleaning the plug-in must reach: just below what the shipped weights measure on these fixtures
# (5.52 dB, 29.12 dB and 8.78 dB), so that any loss shows. New weights need new figures here (the check
# prints what it measured); the clean-speech floor never goes below 20 dB.
MIN_SI_SDR_GAIN_DB = 5.4
MIN_CLEAN_SI_SDR_DB = 28.9
MIN_NOISE_REDUCTION_DB = 8.6


def main(argv=None):
    ap = argparse.ArgumentParser(description="Cleaning quality of the plug-in at default settings.")
    ap.add_argument("host")
    ap.add_argument("bundle")
    ap.add_argument("--fixtures", default=os.path.join(HERE, "fixtures"))
    ap.add_argument("--keep", metavar="DIR", help="keep the rendered WAV files here")
    args = ap.parse_args(argv)

    for p in (args.host, args.bundle):
        if not os.path.exists(p):
            print("not found: %s" % p, file=sys.stderr)
            return 2
    rate, clean = read_wav(os.path.join(args.fixtures, "clean.wav"))
    noise_rate, noise = read_wav(os.path.join(args.fixtures, "noise.wav"))
    if noise_rate != rate or len(noise) != len(clean):
        print("fixtures differ in rate or length", file=sys.stderr)
        return 2
    noisy = clean + noise

    if args.keep:
        os.makedirs(args.keep, exist_ok=True)

    def through_plugin(x, name):
        return render(args.host, args.bundle, x, rate,
                      keep_as=os.path.join(args.keep, name) if args.keep else None)

    try:
        out_noisy = through_plugin(noisy, "noisy")
        out_clean = through_plugin(clean, "clean")
        out_noise = through_plugin(noise, "noise")
    except (RenderError, OSError) as e:
        print("error: %s" % e, file=sys.stderr)
        return 2

    input_snr = round(energy_db(clean) - energy_db(noise), 1) + 0.0
    gain = si_sdr(out_noisy, clean) - si_sdr(noisy, clean)
    clean_sdr = si_sdr(out_clean, clean)
    reduction = energy_db(noise) - energy_db(out_noise)

    checks = [
        ("noisy speech at %.1f dB SNR gains SI-SDR" % input_snr, gain, MIN_SI_SDR_GAIN_DB),
        ("clean speech passes (SI-SDR of output against input)", clean_sdr, MIN_CLEAN_SI_SDR_DB),
        ("noise alone is lowered", reduction, MIN_NOISE_REDUCTION_DB),
    ]
    failed = 0
    for name, value, floor in checks:
        ok = value >= floor
        failed += 0 if ok else 1
        print("%-4s %-55s %6.2f dB (needs >= %.1f dB)" % ("ok" if ok else "FAIL", name, value, floor))
    print("%d passed, %d failed" % (len(checks) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
