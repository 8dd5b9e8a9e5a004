#!/usr/bin/python3
"""Makes examples/noisy_speech.wav: a Dutch speech recording from Debian's fillets-ng-data-nl mixed with
rain from Debian's 0ad-data, at 5 dB speech-to-noise ratio. Run after training/install_data.sh has extracted
both packages' audio into training/data/."""
import numpy as np
import scipy.io.wavfile as wavfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SPEECH = ROOT / "training/data/speech/val/fillets/nl-v/computer-poc-v-vyresil.wav"
NOISE = ROOT / "training/data/noise/val/0ad/ambient-weather-rain_11.wav"
SNR_DB = 5.0
SECONDS = 10.0


def read(path):
    rate, data = wavfile.read(path)
    data = data.astype(np.float64)
    if data.ndim > 1:
        data = data.mean(axis=1)
    return rate, data / 32768.0


def main():
    rate, speech = read(SPEECH)
    noise_rate, noise = read(NOISE)
    assert rate == noise_rate == 48000
    n = int(SECONDS * rate)
    speech = speech[:n]
    noise = noise[: len(speech)]
    gain = np.sqrt(np.mean(speech ** 2) / (np.mean(noise ** 2) * 10 ** (SNR_DB / 10)))
    mix = speech + gain * noise
    mix *= 0.3 / np.max(np.abs(mix))
    wavfile.write(ROOT / "examples/noisy_speech.wav", rate, np.round(mix * 32767).astype(np.int16))


if __name__ == "__main__":
    main()
